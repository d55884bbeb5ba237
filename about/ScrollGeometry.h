#pragma once

// The arithmetic of the history scroller, apart from any drawing.
//
// The lines are stacked one line height apart and rise one pixel per step
// from below the paint box. The scroll travels the larger of the box height
// and the height of all lines, so it stops with the last line at the bottom
// of the box when the history is taller than the box, and with the first
// line at the top otherwise.
namespace pivex::about {

struct ScrollGeometry {
  int lineHeight = 0;  // height of the text "Q" in the scroller's font
  int boxHeight = 0;   // height of the paint box
  int travel = 0;      // number of one-pixel steps (offsets 1 to travel)
};

// lineCount and lineHeight are not negative; a travel beyond the int range is
// cut to the largest int.
ScrollGeometry ComputeScrollGeometry(int lineCount, int lineHeight, int boxHeight);

// Top of line `index` at step `offset`.
int LineY(const ScrollGeometry& geometry, int index, int offset);

}  // namespace pivex::about
