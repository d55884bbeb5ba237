#include "cli/BatchFront.h"

#include <cstddef>

#include "engine/Messages.h"

namespace pivex::cli {

namespace {

constexpr int kLastNumber = 99;
constexpr int kBarWidth = 30;
constexpr std::size_t kNameWidth = 40;  // bytes of the name shown beside the bar

// The series number of a read name: the two digits before its ".bmp".
int NumberOfName(const std::string& fileName, int fallback) {
  if (fileName.size() < 6) return fallback;
  const char tens = fileName[fileName.size() - 6];
  const char units = fileName[fileName.size() - 5];
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return fallback;
  return (tens - '0') * 10 + (units - '0');
}

// At most `width` bytes of a UTF-8 text, cut between two characters.
std::string Shortened(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  std::size_t keep = width;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return text.substr(0, keep) + "…";
}

}  // namespace

BatchFront::BatchFront(std::ostream& out, std::ostream& err, bool progressBar)
    : out_(out), err_(err), progressBar_(progressBar) {}

BatchFront::~BatchFront() {
  ClearBar();
}

void BatchFront::ShowName(const std::string& fileName) {
  number_ = NumberOfName(fileName, number_);
  name_ = fileName;
  DrawBar();
}

void BatchFront::StepDone(const engine::SeriesStep& step) {
  ClearBar();
  out_ << messages::BatchStepLine(step.picturePath, step.rect.left, step.rect.top, step.rect.right,
                                  step.rect.bottom, step.bmpPath, step.jpgPath)
       << '\n';
  out_.flush();
  DrawBar();
}

void BatchFront::DrawBar() {
  if (!progressBar_) return;
  const int filled = number_ * kBarWidth / kLastNumber;
  std::string bar = "\r[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  bar += "] ";
  if (number_ < 10) bar += ' ';
  bar += std::to_string(number_) + "/" + std::to_string(kLastNumber) + " ";
  bar += Shortened(name_, kNameWidth);
  bar += "\033[K";
  err_ << bar;
  err_.flush();
  barShown_ = true;
}

void BatchFront::ClearBar() {
  if (!barShown_) return;
  err_ << "\r\033[K";
  err_.flush();
  barShown_ = false;
}

}  // namespace pivex::cli
