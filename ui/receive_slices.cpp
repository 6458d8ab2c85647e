#include "ui/receive_slices.h"

#include "bus/decoder.h"

namespace korvex {

ReceiveSlices::ReceiveSlices(Decoder& decoder)
    : m_decoder(decoder) {
    m_decoder.setOnYield([this] { scheduleResume(); });
}

ReceiveSlices::~ReceiveSlices() {
    m_decoder.setOnYield({});
}

void ReceiveSlices::ProcessReceived() noexcept {
    // The pending resume takes what waits, in order; a slice more in this turn would hold
    // the event loop twice as long.
    if (m_resumePending)
        return;
    m_decoder.ProcessReceived();
}

void ReceiveSlices::dropResume() {
    m_resumePending = false;
    ++m_generation;
}

void ReceiveSlices::scheduleResume() {
    m_resumePending = true;
    const std::uint64_t generation = ++m_generation;
    QMetaObject::invokeMethod(
        &m_context, [this, generation] { resume(generation); }, Qt::QueuedConnection);
}

void ReceiveSlices::resume(std::uint64_t generation) noexcept {
    if (!m_resumePending || generation != m_generation)
        return;
    m_resumePending = false;
    m_decoder.ProcessReceived();
}

} // namespace korvex
