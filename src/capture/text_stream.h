// The text forms' input read in blocks, a word or a line at a time, each
// bounded: a word or line longer than the bound is cut and said so.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace capture {

class TextStream {
public:
    explicit TextStream(std::unique_ptr<std::istream> in) : in_(std::move(in)), block_(64 * 1024) {}
    // The next word (between white space) into `word`, at most `most`
    // characters (`cut` set when it was longer); false at the end.
    bool Word(std::string& word, std::size_t most, bool& cut);
    // The next line without its end into `line`, likewise bounded.
    bool Line(std::string& line, std::size_t most, bool& cut);

private:
    bool Fill();
    int Peek() { return at_ < size_ || Fill() ? static_cast<unsigned char>(block_[at_]) : -1; }

    std::unique_ptr<std::istream> in_;
    std::vector<char> block_;
    std::size_t at_ = 0, size_ = 0;
};

}  // namespace capture
