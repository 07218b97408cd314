// Any printer's jobs (POS=AUTO, without FRAME): each job (the bytes of one
// connection; on a source without connections, all until it goes away)
// is drawn in the language its first bytes speak (printer/language.h), by
// the printer of that language's layout: the label printer's source for a
// label layout, the roll's for a receipt's, one of each language made at
// its first job and kept for the run, its settings and stores carrying on
// from job to job. The caption names the job's language; a job in no
// language known (or one with no layout) is said and not drawn. What each printer does with its bytes (the pictures, SAVE, the
// inspector) is its own source's, as with its own POS.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/language.h"
#include "run/picture_source.h"
#include "run/printer_slices.h"

class AutoSource : public PictureSource {
public:
    explicit AutoSource(const Geometry& geometry);
    ~AutoSource() override;

    void Opened(Run& run) override;
    // The job it cut ends.
    void Lost(Run& run) override;
    void Noticed(const SourceNotice& notice) override;
    void NoticesTaken(Run& run) override;

    void Tick(Run& run) override { Feed(run); }
    void Woken(Run& run) override;

    bool KeepsPictures() const override { return true; }
    bool GrowsAtItsEnd() const override;
    void Remembered(HistoryEntry& entry) const override;
    std::string Inspected(Run& run, const std::string& bytes, RasterPoint at) override;
    Picture ToSave(const PictureBands& drawn) const override;
    // The job still open ends; each printer saves what it still holds.
    void Ended(Run& run) override;

    // One language's printer over the run (defined in auto_source.cpp).
    struct Printer;

private:
    struct Job {
        std::uint64_t number = 0;
        std::string first;  // held until its language is told
        std::optional<LanguageVerdict> verdict;
        Printer* printer = nullptr;  // none: not drawn
        std::uint64_t bytes = 0;
    };
    void Feed(Run& run);
    void Take(Run& run, std::string_view piece, std::size_t skipped);
    void JobBytes(Run& run, std::string_view bytes);
    void Decide(Run& run, LanguageVerdict verdict);
    void EndJob(Run& run, const std::string& peer);
    void EndJobsUpTo(Run& run, std::uint64_t at);
    Printer* PrinterOf(Run& run, Layout layout);
    Printer* LabelPrinterShown() const;
    std::string JobText(const Job& job) const;

    Geometry geometry_;
    PrinterSlices slices_;
    std::vector<std::unique_ptr<Printer>> printers_;
    Printer* shown_ = nullptr;
    std::vector<Printer*> touched_;  // printed to in this slice
    std::optional<Job> job_;
    std::string endedJob_;  // the caption's words for the job that ended last
    std::uint64_t jobs_ = 0;
    std::uint64_t sourceFed_ = 0;
    struct ConnectionEnd {
        std::uint64_t at = 0;
        std::string peer;
    };
    std::deque<ConnectionEnd> connectionEnds_;
};
