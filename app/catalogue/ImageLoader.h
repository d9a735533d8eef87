#pragma once
// Puts remote pictures into texture images. Each address is downloaded at most once per
// run (while nothing else asks for it at the same time) and its texture stays in memory,
// its pixels kept only until it is drawn or the screen changes and its compressed file
// for good; downloads run one at a time, first in, first out. Every screen change empties
// the queue and drops the download in progress.
//
// A downloaded picture is decoded behind the frame thread while the next one downloads;
// the decoded pictures are shown, cached or reported as failed strictly in queue order.
// The next download is handed to the HTTP client ahead, to go out the moment the current
// one ends (still one at a time), so no frame passes between two pictures.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/Singleton.h"
#include "engine/ui/Texture.h"
#include "platform/http/HttpClient.h"

class HttpRequestHandle;
class Image;
class PictureDecodeHandle;
class TextureImage;

class ImageLoader final : public Singleton<ImageLoader> {
public:
    struct QueueEntry {
        std::string url;
        Ref<TextureImage> targetImage;
        std::uint64_t serial = 0; // tells entries of the same address and target apart
    };

    // Every picture downloaded in this run, by exact address; never evicted.
    std::unordered_map<std::string, std::shared_ptr<const Texture>> cachedImages;
    // Pictures waiting; while a download runs, the head entry is the one downloading.
    std::deque<QueueEntry> imagesLoadingQueue;
    // True while a download routine is active.
    bool isRunning = false;

    void Awake() override;

    // Shows the picture at `url` in `targetImage`: now when it is cached, else once
    // its turn in the queue comes. An empty address only hides the spinner.
    void LoadImageFromURL(TextureImage* targetImage, const std::string& url);
    // Drops every waiting picture and the download in progress (its result is lost), and
    // leaves the cached pictures in their compressed form.
    void ClearQueue();

    // Bytes the cache holds: pixels not yet let go by the renderer, and compressed files.
    std::size_t CachedBytes() const;
    // Downloaded pictures still decoding or waiting for an earlier one to be shown.
    std::size_t PicturesDecoding() const { return decodingImages.size(); }
    // Anything queued, downloading or decoding.
    bool HasWork() const { return isRunning || !imagesLoadingQueue.empty() || !decodingImages.empty(); }

    // The spinner of a target: the first visible sprite image under its parent (the
    // parent itself first, then its descendants in tree order); none when there is none.
    // Images without a sprite (plain panels) do not count.
    static Image* FindSpinner(const TextureImage& targetImage);

private:
    // A finished web request: the body of a reply with no HTTP error, or why there is none.
    struct Download {
        bool ok = false;
        std::string body;
        std::string error;
    };
    struct DownloadResult {
        std::shared_ptr<const Texture> texture;
        std::string error;
    };
    // One download's outcome, shared by every entry of its address that waits for it.
    struct Outcome {
        bool ready = false;
        bool reported = false; // its failure logged
        DownloadResult result;
        std::shared_ptr<PictureDecodeHandle> decoding;
    };
    // An entry whose download is done, in queue order, until its result is applied.
    struct DecodingEntry {
        QueueEntry entry;
        std::shared_ptr<Outcome> outcome;
    };
    // Queued entries of one target and the address it asked for last.
    struct TargetState {
        std::string wanted;
        int pending = 0;
    };

    // The next entry's download, handed to the client to go out when the current one ends.
    struct SentAhead {
        std::uint64_t serial = 0;
        std::shared_ptr<HttpRequestHandle> request;
        Promise<Download> done;
    };

    void RunQueue();
    void StartNextDownload();
    Routine DownloadImage(std::string url, Ref<TextureImage> targetImage, Promise<Download> done);
    static HttpCompletion DownloadCompletion(Promise<Download> done);
    void SendDownload(const std::string& url, Promise<Download>& done);
    const QueueEntry* NextToDownload() const;
    void SendAhead();
    void CancelSentAhead();
    void OnDownloaded(Download download);
    void TakeDownloaded(Download download);
    std::shared_ptr<Outcome> DecodeBody(std::string body);
    void ApplyDecoded();
    void ApplyResult(const QueueEntry& entry, Outcome& outcome);
    void PopHead();
    void ForgetEntry(const TextureImage* target);
    bool IsOutdated(const QueueEntry& entry) const;
    void UpdateObjectImage(TextureImage& targetImage, std::shared_ptr<const Texture> downloadedImage);
    void DisableImageSpinner(TextureImage& targetImage);

    RoutineHandle downloadRoutine;
    std::shared_ptr<HttpRequestHandle> activeRequest;
    std::optional<SentAhead> sentAhead;
    std::uint64_t nextSerial = 1;
    std::unordered_map<const TextureImage*, TargetState> targets;
    std::deque<DecodingEntry> decodingImages;
};
