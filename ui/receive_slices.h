#pragma once

#include "bus/receive_path.h"

#include <QObject>

#include <cstdint>

namespace korvex {

class Decoder;

/// The receive path the port link runs: the decoder, in slices of kReceiveSlice. When a call
/// yields, the rest is taken at the next turn of the event loop, so repaints, keys, timers,
/// other ports and CTS are served between slices; nothing is lost and the order is kept, as
/// every slice takes from the same port. A slice ends early when a CTS change waits: the
/// port control's delivery of it was queued when it was posted, ahead of the resume, so it is
/// handled first. A receive notification while a resume is pending joins it. Must live on the
/// GUI thread, with `decoder` outliving it.
class ReceiveSlices final : public ReceivePath {
public:
    explicit ReceiveSlices(Decoder& decoder);
    ~ReceiveSlices() override;

    ReceiveSlices(const ReceiveSlices&) = delete;
    ReceiveSlices& operator=(const ReceiveSlices&) = delete;

    void ProcessReceived() noexcept override;

    /// Forgets a pending resume: the port it was for is being closed (a port selection), which
    /// drops what that port held.
    void dropResume();

private:
    void scheduleResume();
    void resume(std::uint64_t generation) noexcept;

    Decoder& m_decoder;
    bool m_resumePending = false;
    std::uint64_t m_generation = 0;
    QObject m_context;
};

} // namespace korvex
