#include "src/model/issue_search/blas.hpp"

#include <cassert>
#include <string>

#include <cblas.h>
#include <fmt/format.h>

#include "base/src/late_library.hpp"
#include "base/src/thread_name.hpp"

namespace olvet::model::issue_search::blas {

namespace {

// The runtime library's name: Debian's libopenblas0 package provides it.
constexpr const char* kLibrary = "libopenblas.so.0";

using SgemmFunction = decltype(&cblas_sgemm);

struct Loaded {
  SgemmFunction sgemm = nullptr;
  base::Status status;
};

Loaded open_library() {
  auto handle = base::late_library::open(kLibrary, "install the libopenblas0 package");
  if (!handle.ok()) return {nullptr, handle.error()};
  auto* symbol = base::late_library::function(*handle, "cblas_sgemm");
  if (symbol == nullptr) {
    return {nullptr, base::error(fmt::format("{} has no cblas_sgemm: install the libopenblas0 package", kLibrary))};
  }
  return {reinterpret_cast<SgemmFunction>(symbol), {}};
}

// The library starts its thread pool while it is opened, and a new thread takes the
// name of the thread that starts it: opened on a thread of its own, the pool is named
// for BLAS rather than for whichever worker embedded first.
Loaded open_on_named_thread() {
  Loaded library;
  if (auto opener = base::thread_name::spawn("olvet-blas", [&library] { library = open_library(); })) {
    opener->join();
    return library;
  }
  return open_library();
}

const Loaded& loaded() {
  // Never destroyed: the embedding worker may still multiply while the process ends.
  static const Loaded& library = *new Loaded(open_on_named_thread());
  return library;
}

}  // namespace

base::Status load() { return loaded().status; }

void sgemm(bool transpose_b, int m, int n, int k, float alpha, const float* a, int lda, const float* b, int ldb,
           float beta, float* c, int ldc) {
  const SgemmFunction f = loaded().sgemm;
  assert(f != nullptr);
  f(CblasRowMajor, CblasNoTrans, transpose_b ? CblasTrans : CblasNoTrans, m, n, k, alpha, a, lda, b, ldb, beta, c,
    ldc);
}

}  // namespace olvet::model::issue_search::blas
