// The guesser with arbitrary bursts: whole bursts, up to the bytes it
// examines and past them. Input: one byte of SKIP, then the burst. Every
// guess must be a geometry the words give back as it is, drawn without
// fault, with a confidence between 0 and 1, best (least cost) first; a
// burst too short to guess from gives none, a longer one at least one.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "picture/guess.h"
#include "picture/picture.h"
#include "words/geometry_words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Geometry given;
    given.skip = data[0] % 32;
    const std::string burst(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto guesses = GuessGeometry(burst, given, 3);
    const std::size_t after = burst.size() > std::size_t(given.skip) ? burst.size() - std::size_t(given.skip) : 0;
    if ((after < 16) != guesses.empty() || guesses.size() > 3) std::abort();
    double cost = -1;
    for (const GeometryGuess& guess : guesses) {
        if (!(guess.confidence >= 0 && guess.confidence <= 1) || guess.cost < cost) std::abort();
        cost = guess.cost;
        if (guess.geometry.guess || guess.geometry.skip != given.skip) std::abort();
        GeometryText words;
        const std::string text = GeometryWordsText(guess.geometry);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::string word = text.substr(at, end - at);
            const std::size_t equals = word.find('=');
            words.Give(word.substr(0, equals), word.substr(equals + 1));
            at = end + 1;
        }
        std::string refusal;
        const auto back = words.Resolve(refusal);
        if (!back) std::abort();
        Geometry expected = guess.geometry;
        expected.height = back->height;  // ROWS: a frame's rows, not told
        if (!(*back == expected)) std::abort();
        const std::string picture = DrawPicture(burst, guess.geometry);
        if (picture.size() < 8) std::abort();
    }
    return 0;
}
