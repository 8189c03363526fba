/*
 * Turns registered people into cards and renders them as avatars, as a picker and as a view with
 * an edit form and a roster. An avatar value is classified once, by avatar_look, and the renderers
 * fall back to initials when it gives no image or text. The people view keeps unsaved edits in a
 * Form signal of its own; a chosen photo is read in a task and lands in that form as a data URL.
 * Nothing is stored here: registering, selecting and closing go out through the callbacks of the
 * props.
 */
#include "src/ui/home/people.hpp"

#include <memory>
#include <utility>

#include "base/src/atomic_file.hpp"
#include "base/src/base64.hpp"
#include "base/src/unicode.hpp"
#include "src/ui/kit/node.hpp"

namespace olvet::ui::home::people {

namespace {

using base::unicode::trim_view;

// The first `count` scalar values of a word.
std::string_view leading(std::string_view word, std::size_t count) {
  // Decoding moves `pos` over whole characters, so the cut never falls inside one: for "Éva" and a
  // count of 1, `pos` ends at 2, the two bytes of "É". A word shorter than `count` comes back
  // whole.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count && pos < word.size(); ++i) base::unicode::decode_utf8(word, pos);
  return word.substr(0, pos);
}

// The view points into the optional's own string, so it must not outlive it; form_of copies it at
// once.
std::string_view text_or_empty(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

// An empty string counts as absent, as a form field left empty is submitted as one; text of spaces
// alone counts as present.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::vector<V3PersonCard> build_people_cards(const std::vector<model::model_types::Person>& people,
                                             const std::optional<std::string>& current) {
  std::vector<V3PersonCard> out;
  out.reserve(people.size());
  for (const auto& p : people) {
    out.push_back({p.user_id, p.name, p.title, p.bio, p.avatar, current && *current == p.user_id});
  }
  return out;
}

std::string initials(std::string_view name) {
  const auto words = base::unicode::split_white_space(name);
  // Must come before the calls to front() and back(), which need at least one word.
  if (words.empty()) return "?";
  if (words.size() == 1) return base::unicode::to_upper(leading(words.front(), 2));
  // Middle words are skipped: "ada m lovelace" gives "a", then "al", then "AL". Upper case comes
  // last, on the joined text, and may lengthen it, as "ß" becomes "SS".
  std::string out(leading(words.front(), 1));
  out += leading(words.back(), 1);
  return base::unicode::to_upper(out);
}

std::string_view mime_from_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Without a dot the whole name is taken as the extension. "me.old.JPG" gives "jpg" and so
  // "image/jpeg"; an unknown extension ends as "image/png". The file's content plays no part.
  const std::string ext = base::unicode::ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  return "image/png";
}

AvatarLook avatar_look(const std::optional<std::string>& avatar) {
  if (!avatar) return AvatarLook::Initials;
  const std::string_view trimmed = trim_view(*avatar);
  // Only image data URLs count: "data:text/plain" matches no prefix and is shown as text. A value
  // of nothing but white space trims to empty and leaves the place to initials.
  for (std::string_view prefix : {"data:image/", "http://", "https://", "file://"}) {
    if (trimmed.starts_with(prefix)) return AvatarLook::Image;
  }
  return trimmed.empty() ? AvatarLook::Initials : AvatarLook::Text;
}

namespace {

// The image or emoji of an avatar value, or nothing when initials stand for it.
std::optional<Node> avatar_content(const std::optional<std::string>& avatar, std::string alt) {
  // Reading `*avatar` below relies on avatar_look giving Initials for a missing value. The
  // untrimmed value is what goes out; trimming served only the choice.
  switch (avatar_look(avatar)) {
    case AvatarLook::Image:
      // Remote and file addresses stay in the markup; the page's content policy refuses them.
      return h("img").attr("src", *avatar).attr("alt", std::move(alt));
    case AvatarLook::Text: return h("span").cls("ppl-emoji").text_child(*avatar);
    case AvatarLook::Initials: break;
  }
  return std::nullopt;
}

}  // namespace

Node Avatar(Cx&, const AvatarProps& props) {
  Node out = h("div").cls(props.big ? "ppl-avatar big" : "ppl-avatar");
  if (auto content = avatar_content(props.avatar, props.name)) return std::move(out).child(std::move(*content));
  return std::move(out).child(h("span").cls("ppl-initials").text_child(initials(props.name)));
}

Node HeaderAvatar(Cx&, const HeaderAvatarProps& props) {
  Node out = h("div").cls("ppl-avatar trigger");
  if (auto content = avatar_content(props.avatar, "people")) return std::move(out).child(std::move(*content));
  // A blank name gets the people symbol here, where initials() would give "?".
  return std::move(out).child(h("span").cls("ppl-initials").text_child(
      base::unicode::is_blank(props.name) ? std::string("👥") : initials(props.name)));
}

Node IdentityPicker(Cx& cx, const IdentityPickerProps& props) {
  Node roster = h("div").cls("ppl-roster");
  for (std::size_t i = 0; i < props.people.size(); ++i) {
    const V3PersonCard& card = props.people[i];
    Node body = h("div").cls("ppl-card-body").child(h("div").cls("ppl-name").text_child(card.name));
    if (present(card.title)) body.child(h("div").cls("ppl-card-title").text_child(*card.title));
    // The avatar's key is the position in the list, unique in this picker whatever the ids are.
    // The handler copies the callback and the id, since it runs after this render's references may
    // be gone.
    roster.child(h("button")
                     .cls("ppl-card idpick-person")
                     .on("click", [select = props.on_select, id = card.user_id](const Event&) { select(id); })
                     .child(cx.component("Avatar", std::to_string(i), AvatarProps{card.avatar, card.name, false}, &Avatar))
                     .child(std::move(body)));
  }
  // One handler serves both the backdrop and the × button. Choosing a person does not call it.
  auto close = [close = props.on_close](const Event&) { close(); };
  return fragment({
      h("div").cls("syncm-scrim").on("click", close),
      h("div")
          .cls("syncm idpick")
          .child(h("div")
                     .cls("syncm-head")
                     .child(h("div").cls("syncm-title").text_child("Who are you?"))
                     .child(h("button").cls("syncm-x").attr("title", "Close").text_child("×").on("click", close)))
          .child(h("div").cls("syncm-summary").text_child("Choose your name to start " + props.issue_id + "."))
          .child(h("div").cls("syncm-explain").text_child("This choice is saved only on this computer."))
          .child(std::move(roster)),
  });
}

// ---- The people view --------------------------------------------------------------------

const std::vector<std::string>& image_patterns() {
  // Both cases of each letter are spelled out, so a matcher that minds case still takes "ME.JPG".
  // The extensions are the ones mime_from_name knows, and a new one has to be added in both
  // places.
  static const std::vector<std::string> patterns = {"*.[pP][nN][gG]", "*.[jJ][pP][gG]", "*.[jJ][pP][eE][gG]",
                                                    "*.[gG][iI][fF]", "*.[wW][eE][bB][pP]"};
  return patterns;
}

std::optional<std::string> photo_data_url(const std::filesystem::path& file) {
  auto bytes = base::atomic_file::read_regular_file(file, kMaxPhotoBytes);
  if (!bytes) return std::nullopt;
  // mime_from_name returns image types only, so the result starts with "data:image/", the prefix
  // by which avatar_look knows an image. Base64 writes 4 characters for 3 bytes, so a photo at the
  // 1 MiB limit becomes about 1.4 million characters.
  std::string url = "data:";
  url += mime_from_name(file.filename().string());
  url += ";base64,";
  url += base::base64::encode(*bytes);
  return url;
}

namespace {

// The form's unsaved text. Optional card fields become plain strings here, with "" for a missing
// one, and stay as typed until submit trims them.
struct Form {
  std::string user_id;
  std::string name;
  std::string title;
  std::string bio;
  std::string avatar;
};

Form form_of(const V3PersonCard& card) {
  return {card.user_id, card.name, std::string(text_or_empty(card.title)), std::string(text_or_empty(card.bio)),
          std::string(text_or_empty(card.avatar))};
}

// The first card with exactly this id, or null. The pointer leads into `people`, so it is valid
// only while that list is unchanged.
const V3PersonCard* card_of(const std::vector<V3PersonCard>& people, std::string_view user_id) {
  for (const auto& card : people) {
    if (card.user_id == user_id) return &card;
  }
  return nullptr;
}

// The "card" prefix keeps these avatar keys apart from the "preview" key that the form uses in the
// same component.
Node roster_card(Cx& cx, const V3PersonCard& card, std::size_t position, const Callback<std::string>& on_select) {
  Node top = h("div").cls("ppl-card-top").child(h("span").cls("ppl-name").text_child(card.name));
  if (card.is_you) top.child(h("span").cls("ppl-you-chip").text_child("you"));
  top.child(h("span").cls("ppl-uid").text_child(card.user_id));
  Node body = h("div").cls("ppl-card-body").child(std::move(top));
  if (present(card.title)) body.child(h("div").cls("ppl-card-title").text_child(*card.title));
  if (present(card.bio)) body.child(h("div").cls("ppl-card-bio").text_child(*card.bio));
  Node out = h("div")
                 .cls(card.is_you ? "ppl-card you" : "ppl-card")
                 .child(cx.component("Avatar", "card" + std::to_string(position), AvatarProps{card.avatar, card.name, false},
                                     &Avatar))
                 .child(std::move(body));
  // The current person's own card has no button, as there is nothing to switch to.
  if (!card.is_you) {
    out.child(h("button").cls("ppl-btn").text_child("Use on this machine").on("click", [on_select, id = card.user_id](const Event&) {
      on_select(id);
    }));
  }
  return out;
}

}  // namespace

Node PeopleView(Cx& cx, const PeopleViewProps& props) {
  // The form starts from the current person's card; with no current person, or one not in the
  // list, it starts blank.
  const Signal<Form> form = cx.lazy_state<Form>([&] {
    const V3PersonCard* card = props.current_user_id ? card_of(props.people, *props.current_user_id) : nullptr;
    return card ? form_of(*card) : Form{};
  });
  // Answers of a chooser or a read that arrive after the view is gone find this expired.
  const std::weak_ptr<int> alive = cx.ref<int>(0);
  // Two optionals are nested: the inner one is empty when photo_data_url could not read the file,
  // the outer one belongs to the task. The answer below has to check both.
  const Task<std::optional<std::string>> photo = cx.task<std::optional<std::string>>();
  const Form& values = form.get();

  // Derived from the form's user id on each render, not stored. It sets the heading, the button's
  // word and the chooser's value, and locks the id field, so that an edit cannot change whose
  // record it is.
  const bool editing = card_of(props.people, values.user_id) != nullptr;
  const bool can_submit = !base::unicode::is_blank(values.user_id) && !base::unicode::is_blank(values.name);

  // The member pointer lets one helper serve three inputs. The inner handler copies the signal,
  // because it outlives this render, while `field` itself does not.
  auto field = [&form](Literal placeholder, std::string Form::*member, const std::string& value) {
    return h("input").cls("ppl-input").attr("placeholder", std::string(placeholder.text)).attr("value", value).on(
        "input", [form, member](const Event& e) { form.update([&](Form& f) { f.*member = e.value; }); });
  };

  Node form_box = h("div").cls("ppl-form").child(
      h("div").cls("ppl-form-head").text_child(editing ? "Edit your identity" : "Register yourself"));
  // Offered only while this machine has no current person and there is someone to choose. Its
  // value is "" unless the form holds a registered id, which selects "New person".
  if (!props.current_user_id && !props.people.empty()) {
    Node chooser = h("select").cls("ppl-input").attr("value", editing ? values.user_id : std::string());
    chooser.child(h("option").attr("value", "").text_child("New person"));
    for (const auto& card : props.people) {
      chooser.child(h("option").attr("value", card.user_id).text_child(card.name + " (" + card.user_id + ")"));
    }
    // Choosing replaces the whole form, typed text included: "" clears it, and a known id loads
    // that card. An id not in the copied list changes nothing.
    chooser.on("change", [form, people = props.people](const Event& e) {
      if (e.value.empty()) {
        form.set(Form{});
      } else if (const V3PersonCard* card = card_of(people, e.value)) {
        form.set(form_of(*card));
      }
    });
    form_box.child(std::move(chooser));
  }
  // The preview is drawn from the form's values, so a typed name or a new photo shows before it is
  // saved.
  form_box.child(
      h("div")
          .cls("ppl-form-row")
          .child(cx.component("Avatar", "preview", AvatarProps{values.avatar, values.name, true}, &Avatar))
          .child(h("div")
                     .cls("ppl-form-fields")
                     .child(field("user id (e.g. tovaly)", &Form::user_id, values.user_id).flag("disabled", editing))
                     .child(field("Full name", &Form::name, values.name))
                     .child(field("Title (e.g. Founder)", &Form::title, values.title))));
  form_box.child(h("textarea")
                     .cls("ppl-input ppl-bio")
                     .attr("placeholder", "Short bio")
                     .attr("value", values.bio)
                     .on("input", [form](const Event& e) { form.update([&](Form& f) { f.bio = e.value; }); }));

  // Without a file dialog the button does nothing. The view may close while the chooser is open,
  // so `alive` is tested before the read starts.
  auto choose_photo = [dialogs = cx.dialogs(), alive, photo, form](const Event&) {
    if (!dialogs.open_file) return;
    dialogs.open_file("Image", image_patterns(), [alive, photo, form](std::optional<std::filesystem::path> file) {
      if (!file || alive.expired()) return;
      // The first function does the reading and holds only its own copy of the path, no view
      // state; the second receives the result.
      photo.start([file = *file] { return photo_data_url(file); },
                  [form](std::optional<std::optional<std::string>> url) {
                    // Unreadable, too large or not a regular file: the avatar stays as it was.
                    if (!url || !*url) return;
                    // Updating this one field keeps whatever was typed in the others while the
                    // photo was being read.
                    form.update([&](Form& f) { f.avatar = std::move(**url); });
                  });
    });
  };
  // `can_submit` is the value from the render that made this handler, while the texts are read
  // from the signal at the click. Title, bio and avatar may be empty; " Ada " is sent as "Ada".
  auto submit = [form, can_submit, on_register = props.on_register](const Event&) {
    if (!can_submit) return;
    const Form& f = form.peek();
    auto trimmed = [](const std::string& text) { return std::string(trim_view(text)); };
    on_register(V3PersonSubmit{trimmed(f.user_id), trimmed(f.name), trimmed(f.title), trimmed(f.bio), trimmed(f.avatar)});
  };
  form_box.child(h("div")
                     .cls("ppl-form-actions")
                     .child(h("button").cls("ppl-btn").text_child("Choose photo…").on("click", choose_photo))
                     .child(h("span").cls("grow"))
                     .child(h("button")
                                .cls("ppl-btn primary")
                                .flag("disabled", !can_submit)
                                .text_child(editing ? "Save" : "Register")
                                .on("click", submit)));

  Node view = h("div")
                  .cls("pplview")
                  .child(h("div")
                             .cls("pplview-head")
                             .child(h("div").cls("pplview-title").text_child("People"))
                             .child(h("button").cls("pplview-x").attr("title", "Close").text_child("×").on(
                                 "click", [close = props.on_close](const Event&) { close(); })))
                  .child(std::move(form_box))
                  .child(h("div").cls("ppl-roster-head").text_child("REGISTERED (" + std::to_string(props.people.size()) + ")"));
  if (props.people.empty()) {
    view.child(h("div").cls("ppl-empty").text_child("No one registered yet. Add yourself above."));
  }
  Node roster = h("div").cls("ppl-roster");
  // With no one registered the loop adds nothing, and the empty roster follows the note above.
  for (std::size_t i = 0; i < props.people.size(); ++i) roster.child(roster_card(cx, props.people[i], i, props.on_select));
  return std::move(view).child(std::move(roster));
}

}  // namespace olvet::ui::home::people
