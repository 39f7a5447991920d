/*
 * Starts from the opener's frame, or 800 x 600 at 0,0, and lays over it only those parts of the
 * rectangle that the page really asked for.
 */
#include "shell/new_window.h"

namespace vostrel::shell {

NewWindowPlacement place_new_window(const NewWindowGeometry& geometry) {
  NewWindowPlacement placement;
  placement.resizable = geometry.resizable;
  placement.frame = geometry.opener_window.value_or(Rect{{0, 0}, {800, 600}});
  const Rect& asked = geometry.requested;
  bool asked_for_geometry = asked.size.width > 0 || asked.size.height > 0;
  // Opener view 1024 x 700 with request 0,0 1024 x 700 is the engine's default, so the opener's
  // frame stays as it is.
  if (geometry.opener_window && asked.position == Point{} && asked.size == geometry.opener_view) {
    asked_for_geometry = false;
  }
  if (asked_for_geometry) {
    if (asked.size.width > 0) placement.frame.size.width = asked.size.width;
    if (asked.size.height > 0) placement.frame.size.height = asked.size.height;
    placement.frame.position = asked.position;
  }
  return placement;
}

}  // namespace vostrel::shell
