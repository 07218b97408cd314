#include "capture/text_stream.h"

namespace capture {

bool TextStream::Fill() {
    if (!*in_) return false;
    in_->read(block_.data(), std::streamsize(block_.size()));
    size_ = std::size_t(in_->gcount());
    at_ = 0;
    return size_ > 0;
}

bool TextStream::Word(std::string& word, std::size_t most, bool& cut) {
    word.clear();
    cut = false;
    int c;
    while ((c = Peek()) >= 0 && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) ++at_;
    if (c < 0) return false;
    while ((c = Peek()) >= 0 && !(c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
        if (word.size() < most) word += char(c);
        else cut = true;
        ++at_;
    }
    return true;
}

bool TextStream::Line(std::string& line, std::size_t most, bool& cut) {
    line.clear();
    cut = false;
    int c = Peek();
    if (c < 0) return false;
    while ((c = Peek()) >= 0 && c != '\n') {
        if (line.size() < most) line += char(c);
        else cut = true;
        ++at_;
    }
    if (c == '\n') ++at_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace capture
