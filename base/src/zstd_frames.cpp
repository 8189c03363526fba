/*
 * Compresses a byte string into one zstd frame and expands frames again under a size limit. Each
 * direction keeps one zstd context per thread and resets it on entry, so a call that failed
 * half-way leaves nothing behind for the next. Failures come back as error results carrying zstd's
 * own message or the limit that was passed.
 */
#include "base/src/zstd_frames.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

namespace base::zstd_frames {

namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

}  // namespace

Result<std::string> pack(std::string_view bytes, const PackOptions& options) {
  thread_local std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx(ZSTD_createCCtx());
  if (!ctx) return base::error("out of memory for a zstd context");
  // Parameters stick to a context, so the reset also clears those of the previous call on this
  // thread.
  ZSTD_CCtx_reset(ctx.get(), ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, options.level);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_checksumFlag, options.checksum ? 1 : 0);
  // The bound is zstd's worst case for this input size, so incompressible bytes fit too; the
  // unused tail is cut off below.
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const std::size_t n = ZSTD_compress2(ctx.get(), out.data(), out.size(), bytes.data(), bytes.size());
  if (ZSTD_isError(n) != 0U) return base::error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

Result<std::string> unpack(std::string_view bytes, std::size_t max_bytes) {
  if (bytes.empty()) return base::error("empty input: no zstd frame");
  // One context per thread, reused: loads unpack thousands of small files.
  thread_local std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
  if (!ctx) return base::error("out of memory for a zstd context");
  ZSTD_DCtx_reset(ctx.get(), ZSTD_reset_session_only);
  std::string out;
  const unsigned long long declared = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  // The declared size is that of the first frame only, and may be absent. It allows an early
  // refusal and a good first buffer, while the loop below still enforces the limit on the total.
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR) {
    if (declared > max_bytes) {
      return base::error(fmt::format("decompressed size {} exceeds the limit of {} bytes", declared, max_bytes));
    }
    out.reserve(static_cast<std::size_t>(declared) + 1);
  }
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  // Decode straight into the result, growing it as needed.
  std::size_t used = 0;
  std::size_t last = 0;
  // One byte more than the limit is allowed for, so that passing it can be seen: with a limit of
  // 100 the buffer holds 101 bytes, and a 101st decoded byte makes `used` exceed 100.
  out.resize(std::min(max_bytes + 1, std::max<std::size_t>(out.capacity(), 4096)));
  for (;;) {
    if (used == out.size()) {
      if (out.size() > max_bytes) {
        return base::error(fmt::format("decompressed size exceeds the limit of {} bytes", max_bytes));
      }
      // Doubling keeps the number of copies low: 4096, 8192, 16384 and so on, up to the limit plus
      // one.
      out.resize(std::min(max_bytes + 1, out.size() * 2));
    }
    const std::size_t taken = in.pos;
    ZSTD_outBuffer o{out.data() + used, out.size() - used, 0};
    // Zero means a frame was fully decoded and flushed; another value that is no error means the
    // frame wants more input or more output room.
    last = ZSTD_decompressStream(ctx.get(), &o, &in);
    if (ZSTD_isError(last) != 0U) return base::error(ZSTD_getErrorName(last));
    used += o.pos;
    if (used > max_bytes) {
      return base::error(fmt::format("decompressed size exceeds the limit of {} bytes", max_bytes));
    }
    // A zero with input left over means another frame follows, so the loop goes on and appends its
    // content.
    if (last == 0 && in.pos == in.size) break;  // every frame complete
    // No byte read and none written although there was room: another call would do the same, so
    // without this test a cut frame would loop for ever.
    if (o.pos == 0 && in.pos == taken && used < out.size()) break;  // the input ends inside a frame
  }
  out.resize(used);
  if (last != 0) return base::error("truncated input: the zstd frame ends early");
  return out;
}

}  // namespace base::zstd_frames
