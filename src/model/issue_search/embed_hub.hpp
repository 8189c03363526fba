#pragma once
// A small model-hub client on libcurl that keeps the hub's usual cache layout, so a
// model that other tools fetched is found: under the cache root,
// "models--{owner}--{name}/" holds "refs/main" (the commit), "blobs/{etag}" and
// "snapshots/{commit}/{file}", a relative symbolic link into "blobs/".

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/result.hpp"

namespace olvet::model::issue_search::embed_hub {

inline constexpr std::string_view kPublicEndpoint = "https://huggingface.co";

struct HubClient {
  std::string endpoint;             // without a trailing slash
  std::filesystem::path cache_root;  // the folder holding "models--…"
  std::chrono::milliseconds connect_timeout{5000};
};

// The client as the environment configures it: HF_ENDPOINT, else the public hub; the
// cache HF_HUB_CACHE, else $HF_HOME/hub, else $XDG_CACHE_HOME/huggingface/hub, else
// ~/.cache/huggingface/hub. Fails when none of these gives a folder, or when libcurl
// cannot start.
base::Result<HubClient> client_from_environment();

// The local path of `file` of the model repository `repo` ("owner/name") at its main
// revision: the cached snapshot file when there is one (no request then), else
// downloaded. The error says what failed; it names the URL or the cache path.
base::Result<std::filesystem::path> fetch(const HubClient& client, std::string_view repo,
                                          std::string_view file);

// The folder of `repo` inside the cache root.
std::filesystem::path repo_folder(const HubClient& client, std::string_view repo);

}  // namespace olvet::model::issue_search::embed_hub
