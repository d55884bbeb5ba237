#pragma once

#include <new>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"
#include "engine/picture/Picture.h"

namespace pivex::engine {
inline namespace picture {

// Runs `step`, which loads `picture`; on any failure leaves the picture
// empty and passes the failure on, a failed allocation becoming
// "Ressources système insuffisantes". The readers load through it, so that a
// picture is never left half loaded.
template <class Step>
void LeavingEmptyOnFailure(Picture& picture, Step step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    picture.Reset(PictureFormat{}, 0, 0);
    throw Failure(messages::kSystemResources);
  } catch (...) {
    picture.Reset(PictureFormat{}, 0, 0);
    throw;
  }
}

}  // namespace picture
}  // namespace pivex::engine
