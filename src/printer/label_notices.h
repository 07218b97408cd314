// What a label printer says on its own between two takes: the first Kept
// texts, the rest only counted, so that a job of a million bad commands
// cannot grow the list without bound. Every label language keeps one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class LabelNotices {
public:
    static constexpr std::size_t Kept = 40;

    void Say(std::string text) {
        if (texts_.size() < Kept) texts_.push_back(std::move(text));
        else ++dropped_;
    }

    // The texts since the last take, "printer: N more notices" last when
    // some were only counted.
    std::vector<std::string> Take() {
        std::vector<std::string> out = std::exchange(texts_, {});
        if (const std::uint64_t dropped = std::exchange(dropped_, 0))
            out.push_back("printer: " + std::to_string(dropped) + " more notices");
        return out;
    }

private:
    std::vector<std::string> texts_;
    std::uint64_t dropped_ = 0;
};
