#pragma once
// People in the dashboard: the display cards of the registered people, their avatars
// (an image, an emoji or initials), the "Who are you?" picker, and the people view that
// registers or edits a person, with a photo chosen from disk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model_types.hpp"
#include "src/ui/kit/runtime.hpp"

namespace olvet::ui::home::people {

using ui::Callback;
using ui::Cx;
using ui::Node;

// The largest photo the view reads: it is stored in the project for every clone and sent
// to the page at each render of the roster.
inline constexpr std::uint64_t kMaxPhotoBytes = 1024 * 1024;

struct V3PersonCard {
  std::string user_id;
  std::string name;
  std::optional<std::string> title;
  std::optional<std::string> bio;
  std::optional<std::string> avatar;
  bool is_you = false;

  friend bool operator==(const V3PersonCard&, const V3PersonCard&) = default;
};

// One card per person in order; `is_you` when the user id equals `current` byte for byte.
std::vector<V3PersonCard> build_people_cards(const std::vector<model::model_types::Person>& people,
                                             const std::optional<std::string>& current);

// "?" for no word; the first two characters of one word; the first characters of the
// first and last words; full Unicode upper case.
std::string initials(std::string_view name);

// "image/png", "image/jpeg", "image/gif" or "image/webp" by the last extension.
std::string_view mime_from_name(std::string_view name);

// What an avatar value shows, judged on its trimmed form with case-sensitive prefixes.
enum class AvatarLook { Image, Text, Initials };
AvatarLook avatar_look(const std::optional<std::string>& avatar);

struct AvatarProps {
  std::optional<std::string> avatar;
  std::string name;
  bool big = false;

  friend bool operator==(const AvatarProps&, const AvatarProps&) = default;
};
Node Avatar(Cx& cx, const AvatarProps& props);

struct HeaderAvatarProps {
  std::optional<std::string> avatar;
  std::string name;

  friend bool operator==(const HeaderAvatarProps&, const HeaderAvatarProps&) = default;
};
Node HeaderAvatar(Cx& cx, const HeaderAvatarProps& props);

struct IdentityPickerProps {
  std::vector<V3PersonCard> people;
  std::string issue_id;
  Callback<std::string> on_select;
  Callback<> on_close;

  friend bool operator==(const IdentityPickerProps&, const IdentityPickerProps&) = default;
};
// "Who are you?": reports the chosen user id; its owner closes it.
Node IdentityPicker(Cx& cx, const IdentityPickerProps& props);

// A submitted person form, every field trimmed; empty means left empty.
struct V3PersonSubmit {
  std::string user_id;
  std::string name;
  std::string title;
  std::string bio;
  std::string avatar;

  friend bool operator==(const V3PersonSubmit&, const V3PersonSubmit&) = default;
};

struct PeopleViewProps {
  std::vector<V3PersonCard> people;
  std::optional<std::string> current_user_id;
  Callback<V3PersonSubmit> on_register;
  Callback<std::string> on_select;
  Callback<> on_close;

  friend bool operator==(const PeopleViewProps&, const PeopleViewProps&) = default;
};

// The "Image" filter of the photo chooser: png, jpg, jpeg, gif and webp in any letter case.
const std::vector<std::string>& image_patterns();

// The data URL of a photo file: read off the UI thread, at most kMaxPhotoBytes, a
// regular file only; nothing when it cannot be read.
std::optional<std::string> photo_data_url(const std::filesystem::path& file);

Node PeopleView(Cx& cx, const PeopleViewProps& props);

}  // namespace olvet::ui::home::people
