// Every workspace save of this test program queues embedding work, and the worker
// loads the model: for the whole program the hub client points at a loopback port
// nobody listens on, with its cache in a temporary folder, so no test reaches the
// network or the user's own cache. Tests that need the model set their own
// environment (stand_in_hub::HubEnvironment) and restore this one.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

struct OfflineHub {
  std::filesystem::path home;
  OfflineHub() {
    // Bound but not listening: connections are refused, and no one else takes the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 9;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port = ntohs(a.sin_port);
    }
    ::setenv("HF_ENDPOINT", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    std::string tmpl = (std::filesystem::temp_directory_path() / "olvet-tests-hf.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) home = tmpl;
    ::setenv("HF_HOME", home.c_str(), 1);
    ::unsetenv("HF_HUB_CACHE");
  }
  ~OfflineHub() {
    std::error_code ec;
    if (!home.empty()) std::filesystem::remove_all(home, ec);
  }
};

const OfflineHub offline_hub;

}  // namespace
