#include "picture/guess.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "display/pixel_buffer.h"
#include "display/pixel_format.h"

namespace {

// Bounds on the work: the bytes looked at, the row lengths tried.
constexpr std::size_t ExaminedBytes = 16 * 1024;
constexpr std::size_t SampledPairs = 1 << 15;
constexpr std::int64_t ShortestStride = 8;
constexpr std::int64_t LongestStride = 8192;
constexpr std::size_t StridesKept = 6;
constexpr std::size_t LeastBytes = 16;
constexpr std::int32_t MaxGuessWidth = 16384;

// Dots a column of a vertical image (ESC *, a controller's vertical
// addressing) is commonly tall.
constexpr std::int32_t ColumnHeights[] = {8, 16, 24, 32, 48, 64};

std::string_view AfterSkip(std::string_view burst, std::int64_t skip) {
    return burst.substr(std::min<std::size_t>(std::size_t(skip), burst.size()));
}

// How unlike the bytes `lag` apart are, bit by bit and by value; the row
// length of a raster makes them most alike.
struct LagScore {
    std::int64_t lag;
    double bits;
    double values;
};

LagScore ScoreLag(std::string_view bytes, std::int64_t lag) {
    const std::size_t pairs = bytes.size() - std::size_t(lag);
    const std::size_t step = std::max<std::size_t>(1, pairs / SampledPairs);
    std::uint64_t bits = 0, values = 0, taken = 0;
    for (std::size_t i = 0; i < pairs; i += step, ++taken) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + std::size_t(lag)]);
        bits += unsigned(std::popcount(unsigned(a ^ b)));
        values += unsigned(std::abs(int(a) - int(b)));
    }
    return {lag, double(bits) / (8.0 * double(taken)), double(values) / (255.0 * double(taken))};
}

// The row lengths worth drawing: those whose rows are most alike by bits
// (one bit a dot) and by value (grey and colour), and those that cut the
// whole burst into 2 to 64 equal pages or rows of a panel's width.
std::vector<std::int64_t> CandidateStrides(std::string_view bytes, std::size_t whole) {
    std::vector<LagScore> scores;
    const std::int64_t longest = std::min<std::int64_t>(LongestStride, std::int64_t(bytes.size()) / 4);
    for (std::int64_t lag = ShortestStride; lag <= longest; ++lag) scores.push_back(ScoreLag(bytes, lag));
    std::vector<std::int64_t> strides;
    const auto keepBest = [&](auto by) {
        std::sort(scores.begin(), scores.end(), [&](const LagScore& a, const LagScore& b) { return by(a) < by(b); });
        for (std::size_t i = 0; i < std::min(StridesKept, scores.size()); ++i) strides.push_back(scores[i].lag);
    };
    keepBest([](const LagScore& s) { return s.bits; });
    keepBest([](const LagScore& s) { return s.values; });
    for (std::int64_t pages = 2; pages <= 64; ++pages)
        if (whole % std::size_t(pages) == 0 && std::int64_t(whole) / pages >= ShortestStride &&
            std::int64_t(whole) / pages <= 1024)
            strides.push_back(std::int64_t(whole) / pages);
    std::sort(strides.begin(), strides.end());
    strides.erase(std::unique(strides.begin(), strides.end()), strides.end());
    return strides;
}

struct Candidate {
    Geometry geometry;
    double cost = 1;
};

Geometry Base(const Geometry& given) {
    Geometry g;
    g.exact = false;
    g.skip = given.skip;
    g.scale = given.scale;
    return g;
}

// The candidates of one row length: a raster of bits either way round, an
// OLED's pages either way up, and every grey and colour format that fills
// the row with whole pixels.
void AddStride(std::vector<Candidate>& out, const Geometry& base, std::int64_t stride) {
    for (BitOrder bits : {BitOrder::MsbFirst, BitOrder::LsbFirst}) {
        Geometry rows = base;
        rows.layout = Layout::Rows;
        rows.width = std::int32_t(std::min<std::int64_t>(stride * 8, MaxGuessWidth));
        rows.bits = bits;
        out.push_back({rows});
        Geometry pages = base;
        pages.layout = Layout::Horizontal;
        pages.width = std::int32_t(std::min<std::int64_t>(stride, MaxGuessWidth));
        pages.bits = bits;
        out.push_back({pages});
    }
    for (const PixelFormatRule& rule : PixelFormats()) {
        if (rule.format == PixelFormat::Mono) continue;
        if ((stride * 8) % rule.bits != 0) continue;
        Geometry g = base;
        g.layout = Layout::Rows;
        g.bits = BitOrder::MsbFirst;
        g.pixel = rule.format;
        g.width = std::int32_t(std::min<std::int64_t>(stride * 8 / rule.bits, MaxGuessWidth));
        out.push_back({g});
    }
}

// Column images: one band of columns as wide as the bytes reach.
void AddColumns(std::vector<Candidate>& out, const Geometry& base, std::size_t bytes) {
    // (`bytes`: the whole burst; the reading takes the columns examined.)
    for (std::int32_t height : ColumnHeights) {
        const std::int64_t columns = std::int64_t(bytes) / (height / 8);
        if (columns < 8) continue;
        for (BitOrder bits : {BitOrder::MsbFirst, BitOrder::LsbFirst}) {
            Geometry g = base;
            g.layout = Layout::Vertical;
            g.height = height;
            g.width = std::int32_t(std::min<std::int64_t>(columns, MaxGuessWidth));
            g.bits = bits;
            out.push_back({g});
        }
    }
}

// A picture's values, channel by channel, as the geometry reads the bytes:
// one channel of 1 bit a dot, or of a grey level, or three of a colour; and
// the bits of a pixel that no channel uses (RGB666's low bits), which the
// reading must account for too.
struct Reading {
    std::int64_t width = 0, height = 0;
    int channels = 0;
    int predicted = 0;  // the channels coded as their neighbours' miss; the unused bits are not
    int bits[4] = {};
    std::vector<std::uint16_t> values[4];
};

Reading Read(std::string_view bytes, const Geometry& g) {
    Reading r;
    const PixelFormatRule& rule = RuleOf(g.pixel);
    const ChannelBits parts[3] = {rule.red, rule.green, rule.blue};
    r.channels = r.predicted = rule.grey ? 1 : 3;
    std::uint32_t used = 0;
    for (int c = 0; c < r.channels; ++c) used |= ((1u << parts[c].bits) - 1) << parts[c].shift;
    const std::uint32_t unused = FullValue(rule) & ~used;
    if (unused != 0) {
        r.bits[r.channels] = std::popcount(unused);
        ++r.channels;
    }
    for (int c = 0; c < r.predicted; ++c) r.bits[c] = parts[c].bits;
    r.width = g.width;
    for (std::int64_t y = 0;; ++y) {
        const auto last = PixelOfDot(g, r.width - 1, y);
        if (!last || last->byte + std::uint64_t(last->bytes) > bytes.size()) break;
        for (std::int64_t x = 0; x < r.width; ++x) {
            const PixelPlace p = *PixelOfDot(g, x, y);
            std::uint32_t value = 0;
            if (p.bits < 8) {
                value = (static_cast<unsigned char>(bytes[p.byte]) >> p.shift) & ((1u << p.bits) - 1);
            } else {
                for (int k = 0; k < p.bytes; ++k) {
                    const int at = rule.lowFirst ? p.bytes - 1 - k : k;
                    value = value << 8 | static_cast<unsigned char>(bytes[std::size_t(p.byte) + std::size_t(at)]);
                }
            }
            for (int c = 0; c < r.predicted; ++c)
                r.values[c].push_back(std::uint16_t((value >> parts[c].shift) & ((1u << parts[c].bits) - 1)));
            if (unused != 0) {
                // The unused bits gathered, lowest first.
                std::uint32_t gathered = 0;
                int at = 0;
                for (std::uint32_t rest = unused; rest != 0; rest &= rest - 1, ++at)
                    if (value & (rest & -rest)) gathered |= 1u << at;
                r.values[r.predicted].push_back(std::uint16_t(gathered));
            }
        }
        ++r.height;
    }
    return r;
}

// The neighbours' prediction of a value: the median of left, above and
// left + above - above-left (the predictor of lossless image coders).
int Predict(int left, int up, int upLeft) {
    if (upLeft >= std::max(left, up)) return std::min(left, up);
    if (upLeft <= std::min(left, up)) return std::max(left, up);
    return left + up - upLeft;
}

// Bits a miss of `miss` costs (signed, up to one less than the levels
// either way) when misses are spread as a two-sided geometric law whose mean
// size so far is `mean`: small misses cheap, large ones dear, and no law
// learnt for any one miss, so a reading cannot buy its way out of scattered
// neighbours by learning that its misses come in a few large steps. A miss
// does not wrap round: a channel that is really the low bits of a larger
// value (a grey level read as RGB332, a byte order read the wrong way
// round) wraps from its top to its bottom as the value grows, and pays for
// each wrap as a large miss.
double GeometricBits(int miss, int levels, double mean) {
    const double theta = mean / (1 + mean);
    const double total = 1 + 2 * theta * (1 - std::pow(theta, levels - 1)) / (1 - theta);
    return std::log2(total) - std::abs(miss) * std::log2(theta);
}

// How busy a pixel's neighbourhood is (the steps between its neighbours,
// on a scale of 256 levels), in a few classes.
constexpr int ActivityClasses = 5;
int ActivityClass(int steps) {
    if (steps == 0) return 0;
    if (steps <= 4) return 1;
    if (steps <= 16) return 2;
    if (steps <= 64) return 3;
    return 4;
}

// Bits the picture's values take when each is coded as its miss of the
// neighbours' prediction, by an adaptive code: the same bytes cost fewer
// bits read in the geometry that makes neighbours predict each other,
// whatever the format, and every bit of the bytes is coded in every
// reading, so a reading that blurs many dots into one pixel gains nothing.
// A channel of one bit learns how often it misses (counts from one half);
// the bits no channel uses are coded as they come, with their counts.
double CodedBits(const Reading& r) {
    double total = 0;
    std::vector<double> counts;
    for (int c = 0; c < r.channels; ++c) {
        const int levels = 1 << r.bits[c];
        const bool predicted = c < r.predicted;
        int predictedValue = 0;
        const bool counted = !predicted || levels == 2;
        // Counted symbols: a bit is learnt in the context of its three
        // neighbours (as bilevel coders do); the unused bits in none.
        const int contexts = levels == 2 && predicted ? 8 : 1;
        counts.assign(std::size_t(levels * contexts), 0.5);
        std::vector<double> seen(std::size_t(contexts), 0.5 * levels);
        int context = 0;
        // Misses are learnt apart by how busy the neighbourhood is, so an
        // edge's large misses do not make a flat area's small ones dear.
        double missed[ActivityClasses], misses[ActivityClasses];
        std::fill(std::begin(missed), std::end(missed), 0.5);
        std::fill(std::begin(misses), std::end(misses), 1.0);
        int activity = 0;
        const std::vector<std::uint16_t>& v = r.values[c];
        for (std::int64_t y = 0; y < r.height; ++y)
            for (std::int64_t x = 0; x < r.width; ++x) {
                const std::size_t i = std::size_t(y * r.width + x);
                int symbol = v[i];
                if (predicted) {
                    const int left = x > 0 ? v[i - 1] : (y > 0 ? v[i - std::size_t(r.width)] : 0);
                    const int up = y > 0 ? v[i - std::size_t(r.width)] : left;
                    const int upLeft = x > 0 && y > 0 ? v[i - std::size_t(r.width) - 1] : up;
                    predictedValue = Predict(left, up, upLeft);
                    symbol = (v[i] - predictedValue) & (levels - 1);
                    activity = ActivityClass((std::abs(left - upLeft) + std::abs(up - upLeft)) * 256 / levels);
                    if (contexts > 1) context = left | up << 1 | upLeft << 2;
                }
                if (counted) {
                    const std::size_t at = std::size_t(context * levels + symbol);
                    total -= std::log2(counts[at] / seen[std::size_t(context)]);
                    counts[at] += 1;
                    seen[std::size_t(context)] += 1;
                    continue;
                }
                const int miss = v[i] - predictedValue;
                total += GeometricBits(miss, levels, missed[activity] / misses[activity]);
                missed[activity] += std::abs(miss);
                misses[activity] += 1;
            }
    }
    return total;
}

// The cost of a reading: its coded bits for every bit of the bytes it
// read, 0 (all predicted) to about 1 (no better than the bytes as they are).
double ReadingCost(std::string_view bytes, const Geometry& g) {
    const Reading r = Read(bytes, g);
    if (r.width < 2 || r.height < 2) return 1;
    std::int64_t bitsRead = 0;
    for (int c = 0; c < r.channels; ++c) bitsRead += r.bits[c];
    bitsRead *= r.width * r.height;
    return CodedBits(r) / double(bitsRead);
}

// Dots or pixels across and down the guess draws from `bytes`.
struct Shape {
    std::int64_t width, height;
};
Shape ShapeOf(const Geometry& g, std::size_t bytes) {
    Geometry one = g;
    one.scale = 1;
    return {g.width, DotRowsReached(one, bytes)};
}

// Pictures of an unusual shape are seldom what was sent: fewer than 8 rows
// or columns, or more than 16 times as wide as tall or 8 times as tall as
// wide (a receipt is tall, a panel wide); a burst that is not whole rows.
double ShapePenalty(const Geometry& g, std::size_t whole) {
    const Shape shape = ShapeOf(g, whole);
    double penalty = 0;
    if (shape.width < 8 || shape.height < 8) penalty += 0.5;
    const double aspect = double(shape.width) / double(std::max<std::int64_t>(shape.height, 1));
    if (aspect > 16) penalty += 0.1 * std::log2(aspect / 16);
    if (aspect < 1.0 / 8) penalty += 0.1 * std::log2(1.0 / (8 * aspect));
    if (g.layout != Layout::Vertical && whole % std::size_t(LineStride(g)) != 0) penalty += 0.05;
    return penalty;
}

// One bit a dot: a burst mostly of set bits is a light picture on a
// panel where a set bit is white (e-paper, memory LCDs, PIL's own rasters).
bool MostlySet(std::string_view bytes) {
    std::uint64_t set = 0;
    for (char c : bytes) set += unsigned(std::popcount(unsigned(static_cast<unsigned char>(c))));
    return set * 2 > std::uint64_t(bytes.size()) * 8;
}

// Widths of panels whose rows are not whole bytes (e-paper, memory LCDs).
constexpr std::int32_t PanelWidths[] = {122, 250, 212, 104, 152, 162, 168, 176, 200, 264, 296, 400, 480, 648, 792, 800, 880};

// A raster's rows padded to whole bytes: the last bits of every row that
// are the same and would show as dots are padding, not picture. The
// picture's own edge may be such a column too (a frame drawn round it), so
// a panel's width among them is taken first.
std::int32_t TrimmedWidth(std::string_view bytes, const Geometry& g) {
    const std::int64_t stride = LineStride(g), rows = std::int64_t(bytes.size()) / stride;
    if (rows < 2) return g.width;
    const auto bitAt = [&](std::int64_t row, int place) {
        const auto byte = static_cast<unsigned char>(bytes[std::size_t(row * stride + stride - 1)]);
        const int bit = g.bits == BitOrder::MsbFirst ? place : 7 - place;  // place 0: the row's last dot
        return (byte >> bit) & 1;
    };
    const int dot = g.invert ? 0 : 1;
    int trimmed = 0;
    for (int place = 0; place < 7; ++place) {
        bool padding = true;
        for (std::int64_t row = 0; row < rows && padding; ++row) padding = bitAt(row, place) == dot;
        if (!padding) break;
        ++trimmed;
    }
    for (std::int32_t width : PanelWidths)
        if (width <= g.width && width >= g.width - trimmed) return width;
    return g.width - trimmed;
}

}  // namespace

std::vector<GeometryGuess> GuessGeometry(std::string_view burst, const Geometry& given, std::size_t count) {
    const std::string_view bytes = AfterSkip(burst, given.skip);
    if (bytes.size() < LeastBytes) return {};
    const std::string_view examined = bytes.substr(0, std::min(bytes.size(), ExaminedBytes));
    const Geometry base = Base(given);
    std::vector<Candidate> candidates;
    for (std::int64_t stride : CandidateStrides(examined, bytes.size())) AddStride(candidates, base, stride);
    AddColumns(candidates, base, bytes.size());
    const bool light = MostlySet(examined);
    for (Candidate& c : candidates) {
        Geometry drawn = c.geometry;
        drawn.skip = 0;
        drawn.scale = 1;
        const bool mono = drawn.pixel == PixelFormat::Mono;
        // Drawn from whole rows or bands of the examined bytes alone, SKIP
        // already dropped: a part row would add background that no byte drew.
        const std::int64_t stride = drawn.layout == Layout::Vertical ? drawn.height / 8 : LineStride(drawn);
        // A band of columns wider than the bytes examined is read as far as they reach.
        if (drawn.layout == Layout::Vertical)
            drawn.width = std::int32_t(std::min<std::int64_t>(drawn.width, std::int64_t(examined.size()) / stride));
        const std::size_t whole = examined.size() / std::size_t(stride) * std::size_t(stride);
        c.cost = ReadingCost(examined.substr(0, whole), drawn) + ShapePenalty(c.geometry, bytes.size());
        if (mono && light) c.geometry.invert = true;
        if (mono && c.geometry.layout == Layout::Rows) c.geometry.width = TrimmedWidth(bytes, c.geometry);
    }
    // Readings that cost the same within rounding (RGB and BGR, which no
    // picture tells apart) keep the order they were tried in: RGB first.
    for (Candidate& c : candidates) c.cost = std::round(c.cost * 1e7) / 1e7;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    // Each one's share: how much likelier than the rest, on a scale set by
    // the best cost, so that a clear winner is sure and a near tie is not.
    const double best = candidates.front().cost;
    const double temperature = std::max(0.002, 0.05 * best);
    double total = 0;
    for (const Candidate& c : candidates) total += std::exp(-(c.cost - best) / temperature);
    std::vector<GeometryGuess> guesses;
    for (const Candidate& c : candidates) {
        if (guesses.size() >= count) break;
        if (std::any_of(guesses.begin(), guesses.end(), [&](const GeometryGuess& g) { return g.geometry == c.geometry; }))
            continue;
        guesses.push_back({c.geometry, std::exp(-(c.cost - best) / temperature) / total, c.cost});
    }
    return guesses;
}

Geometry GuessedGeometry(std::string_view burst, const Geometry& given) {
    const auto guesses = GuessGeometry(burst, given, 1);
    if (!guesses.empty()) return guesses.front().geometry;
    Geometry g = Base(given);
    g.layout = Layout::Rows;
    g.bits = BitOrder::MsbFirst;
    g.width = SurfaceWidth / CellOf(g).pitchX;
    return g;
}
