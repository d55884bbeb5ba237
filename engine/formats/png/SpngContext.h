#pragma once

#include <spng.h>

#include <new>

namespace pivex::engine {
inline namespace formats {
inline namespace png {

// A libspng context, the reader's (flags 0) or the writer's
// (SPNG_CTX_ENCODER), freed with its owner. Fails with std::bad_alloc when
// the library cannot make one.
struct SpngContext {
  spng_ctx* ctx;

  explicit SpngContext(int flags) : ctx(spng_ctx_new(flags)) {
    if (ctx == nullptr) throw std::bad_alloc();
  }
  SpngContext(const SpngContext&) = delete;
  SpngContext& operator=(const SpngContext&) = delete;
  ~SpngContext() { spng_ctx_free(ctx); }
};

}  // namespace png
}  // namespace formats
}  // namespace pivex::engine
