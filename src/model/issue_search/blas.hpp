#pragma once
// Single-precision matrix products of the embedding model, through OpenBLAS loaded on
// first use. Linked into the program, the library would start its thread pool in every
// process at load time, one thread per core, for every command that never embeds.

#include "base/src/result.hpp"

namespace olvet::model::issue_search::blas {

// Loads the library once per process; later calls give the first outcome.
base::Status load();

// Row-major C (m×n) = alpha · A (m×k) · op(B) + beta · C, where op(B) is Bᵀ of an n×k B
// when `transpose_b`, else a k×n B. Only after load() succeeded.
void sgemm(bool transpose_b, int m, int n, int k, float alpha, const float* a, int lda, const float* b, int ldb,
           float beta, float* c, int ldc);

}  // namespace olvet::model::issue_search::blas
