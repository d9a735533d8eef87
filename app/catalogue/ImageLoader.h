#pragma once
// Puts remote pictures into texture images. Each address is downloaded at most once per
// run (while nothing else asks for it at the same time) and its decoded texture stays in
// memory; downloads run one at a time, first in, first out. Every screen change empties
// the queue and drops the download in progress.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/Singleton.h"
#include "engine/ui/Texture.h"

class HttpRequestHandle;
class Image;
class TextureImage;

class ImageLoader final : public Singleton<ImageLoader> {
public:
    struct QueueEntry {
        std::string url;
        Ref<TextureImage> targetImage;
    };

    // Every picture downloaded in this run, by exact address; never evicted.
    std::unordered_map<std::string, std::shared_ptr<const Texture>> cachedImages;
    // Pictures waiting; while a download runs, the head entry is the one downloading.
    std::deque<QueueEntry> imagesLoadingQueue;
    bool isRunning = false;

    void Awake() override;

    // Shows the picture at `url` in `targetImage`: now when it is cached, else once
    // its turn in the queue comes. An empty address only hides the spinner.
    void LoadImageFromURL(TextureImage* targetImage, const std::string& url);
    // Drops every waiting picture and the download in progress (its result is lost).
    void ClearQueue();

    // Bytes of decoded pixels the cache holds.
    std::size_t CachedBytes() const;

    // The spinner of a target: the first visible sprite image under its parent (the
    // parent itself first, then its descendants in tree order); none when there is none.
    // Images without a sprite (plain panels) do not count.
    static Image* FindSpinner(const TextureImage& targetImage);

private:
    struct DownloadResult {
        std::shared_ptr<const Texture> texture;
        std::string error;
    };
    // Queued entries of one target and the address it asked for last.
    struct TargetState {
        std::string wanted;
        int pending = 0;
    };

    void RunQueue();
    void StartNextDownload();
    Routine DownloadImage(std::string url, Ref<TextureImage> targetImage);
    void SendDownload(const std::string& url, Promise<DownloadResult>& done);
    void FinishDownload(const std::string& url, const Ref<TextureImage>& targetImage, DownloadResult result);
    void PopHead();
    bool IsOutdated(const QueueEntry& entry) const;
    void UpdateObjectImage(TextureImage& targetImage, std::shared_ptr<const Texture> downloadedImage);
    void DisableImageSpinner(TextureImage& targetImage);

    RoutineHandle downloadRoutine;
    std::shared_ptr<HttpRequestHandle> activeRequest;
    std::unordered_map<const TextureImage*, TargetState> targets;
};
