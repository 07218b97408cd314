// Bursts as a picture source: the original receive cycle.
#include "run/burst_source.h"

#include "picture/picture.h"
#include "run/run.h"
#include "run/run_services.h"
#include "serial/port.h"

// A burst is complete when the count is non-zero and unchanged over a tick,
// or when its sender has ended it (a connection closed). Bytes that a full
// queue dropped since the last count are bytes still arriving: the rest of
// a burst too large for the queue is dropped until a tick sees none come,
// and is never a burst of its own.
void BurstSource::Tick(Run& run) {
    const std::int32_t n = run.ports.InputQueueCount(run.SerialPort);
    const BurstLoss loss = run.ports.CountedLoss(run.SerialPort);
    if ((n != lastQueueCount || loss.droppedAtLastCount) && !run.ports.CountedBurstEnded(run.SerialPort)) {
        lastQueueCount = n;
        return;
    }
    if (n <= 0) return;
    run.ReceivedData = run.ports.ReadPortBytes(run.SerialPort, n);
    // The caption shows the count asked for, even after a short read.
    run.caption.status = "  (" + NumberText(n) + " bytes" + LossText(run, loss.dropped, loss.overran) + ")";
    run.caption.note.clear();
    ShowCaption(run);
    TellBurstLoss(run, n, loss.dropped, loss.overran);
    const Geometry geometry = GeometryFor(run, run.ReceivedData);
    ShowPainting(run, RedrawWholePicture(run.ReceivedData, geometry, Spare(run)),
                 geometry.exact ? ShowSteps::ClearCopyWrite : ShowSteps::OneStep);
    lastQueueCount = 0;
    if (run.save.Saving()) SaveNewest(run);
}
