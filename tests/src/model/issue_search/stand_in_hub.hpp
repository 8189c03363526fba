#pragma once
// A local HTTP server on 127.0.0.1 standing in for the model hub, and the environment
// that points the hub client at it (or at a closed port) with its cache in a fresh
// temporary folder, so no test reaches the network or the user's own cache.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stand_in_hub {

inline constexpr const char* kCommit = "c0ffee0123456789abcdef0123456789abcdef01";

struct HubState;

// Serves `files` (name to bytes) as the main revision of every repository:
// "/{repo}/resolve/main/{file}" answers with X-Repo-Commit and an ETag, except
// "model.safetensors", which answers with a redirect carrying X-Repo-Commit and
// X-Linked-Etag to "/storage/{etag}", whose own answer carries other values that the
// client must ignore.
struct StandInHub {
  std::shared_ptr<HubState> state;

  std::string endpoint() const;
  // Every path requested so far, in order.
  std::vector<std::string> requests() const;
  // The etag the hub gives `file`.
  std::string etag(const std::string& file) const;
};

StandInHub start(std::map<std::string, std::string> files);

// Sets HF_HOME to a fresh temporary folder and HF_ENDPOINT to `endpoint`, or to a
// loopback port nobody listens on when empty; clears HF_HUB_CACHE. Restores all three
// and removes the folder at the end.
struct HubEnvironment {
  explicit HubEnvironment(std::string endpoint = {});
  ~HubEnvironment();
  HubEnvironment(const HubEnvironment&) = delete;
  HubEnvironment& operator=(const HubEnvironment&) = delete;

  // Points HF_ENDPOINT elsewhere (empty: the closed port).
  void use_endpoint(const std::string& endpoint);
  // The hub cache folder: $HF_HOME/hub.
  std::filesystem::path hub_cache() const;
  // The snapshot folder of the embedding model at the stand-in's commit.
  std::filesystem::path model_snapshot() const;

  std::filesystem::path home;
  std::string closed_endpoint;

 private:
  int closed_fd_ = -1;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Places `files` (name to bytes) in the hub cache of `env` as the stand-in's commit
// would leave them, so `EmbeddingBackend::load` finds them without a request.
void install_in_cache(const HubEnvironment& env, const std::map<std::string, std::string>& files);

}  // namespace stand_in_hub
