#pragma once

// Pictures decoded on a few threads of their own, so neither the frame thread nor the
// HTTP worker waits for a large picture. Completions are delivered on the frame
// thread in the order the pictures finished; whoever needs another order keeps it.

#include "platform/image/ImageDecoder.h"
#include "platform/image/PictureDecoder.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

class PictureDecodePool final : public IPictureDecoder {
public:
    explicit PictureDecodePool(int threads = 2, ImageDecodeLimits limits = {});
    // Waits for the pictures being decoded; drops every completion without running it.
    ~PictureDecodePool() override;

    PictureDecodePool(const PictureDecodePool&) = delete;
    PictureDecodePool& operator=(const PictureDecodePool&) = delete;

    std::shared_ptr<PictureDecodeHandle> Decode(std::string bytes, Completion done) override;
    void DeliverCompletions() override;
    std::size_t Pending() const override;

    // Frame thread: blocks until a completion is ready or the time is up; true when one is.
    bool WaitForCompletion(std::chrono::milliseconds timeout);

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    std::vector<std::thread> threads;
};
