#include "app/catalogue/ImageLoader.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "app/core/AppServices.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextureImage.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpRequestBuilder.h"
#include "platform/image/PictureDecoder.h"
#include "platform/system/Log.h"

namespace {

// A sprite image shows a sprite; an image without one is a plain panel (an item's
// background, say) and is never taken for a spinner.
Image* FirstVisibleImage(const SceneObject& object) {
    if (!object.ActiveInHierarchy() || object.IsPendingDestroy()) return nullptr;
    for (const auto& component : object.Components())
        if (auto* image = dynamic_cast<Image*>(component.get()); image && image->IsEnabled() && !image->Sprite().empty())
            return image;
    for (std::size_t i = 0; i < object.ChildCount(); ++i)
        if (Image* found = FirstVisibleImage(object.Child(i))) return found;
    return nullptr;
}

// The address without its query, so a signed address never reaches the log whole.
std::string AddressForLog(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::optional<HttpRequest> PictureRequest(const std::string& url, std::string* error) {
    auto request = BuildGet(url, {}, error);
    if (request) request->redirects = RedirectPolicy::httpsOnly;
    return request;
}

}  // namespace

void ImageLoader::Awake() {
    Singleton<ImageLoader>::Awake();
    cachedImages.clear();
    imagesLoadingQueue.clear();
    decodingImages.clear();
    targets.clear();
    sentAhead.reset();
    isRunning = false;
}

Image* ImageLoader::FindSpinner(const TextureImage& targetImage) {
    if (!targetImage.IsAttached()) return nullptr;
    SceneObject* parent = targetImage.Object().Parent();
    return parent ? FirstVisibleImage(*parent) : nullptr;
}

void ImageLoader::LoadImageFromURL(TextureImage* targetImage, const std::string& url) {
    if (!targetImage) return;
    // A newer ask makes the target's queued entries for other addresses outdated.
    if (auto known = targets.find(targetImage); known != targets.end() && known->second.wanted != url) {
        known->second.wanted = url;
        // The entry sent ahead may be one of them, or one passed over may count again.
        if (sentAhead) {
            const QueueEntry* next = NextToDownload();
            if (!next || next->serial != sentAhead->serial) CancelSentAhead();
        }
    }

    if (url.empty()) {
        if (Image* spinner = FindSpinner(*targetImage)) spinner->Object().SetActive(false);
    } else if (auto cached = cachedImages.find(url); cached != cachedImages.end()) {
        UpdateObjectImage(*targetImage, cached->second);
    } else {
        imagesLoadingQueue.push_back({url, Ref<TextureImage>(targetImage), nextSerial++});
        TargetState& state = targets[targetImage];
        state.wanted = url;
        ++state.pending;
        RunQueue();
    }
    SendAhead();
}

void ImageLoader::RunQueue() {
    if (isRunning) return;
    StartNextDownload();
}

void ImageLoader::StartNextDownload() {
    for (;;) {
        while (!imagesLoadingQueue.empty()) {
            const QueueEntry& head = imagesLoadingQueue.front();
            TextureImage* target = head.targetImage.Get();
            // Entries whose target is gone or has since asked for another picture would show
            // nothing; they are passed over without a request (one sent ahead is called off).
            if (!target || IsOutdated(head)) {
                if (sentAhead && sentAhead->serial == head.serial) CancelSentAhead();
                PopHead();
                continue;
            }
            // The same address asked for again before its first download finished: that
            // download serves this entry too, so the address is not fetched twice.
            if (auto cached = cachedImages.find(head.url); cached != cachedImages.end() && decodingImages.empty()) {
                UpdateObjectImage(*target, cached->second);
                PopHead();
                continue;
            }
            auto same = std::find_if(decodingImages.rbegin(), decodingImages.rend(),
                                     [&](const DecodingEntry& d) { return d.entry.url == head.url; });
            if (same != decodingImages.rend() || cachedImages.count(head.url)) {
                std::shared_ptr<Outcome> outcome;
                if (same != decodingImages.rend()) {
                    outcome = same->outcome;
                } else {
                    // Cached, but shown only after the pictures before it.
                    outcome = std::make_shared<Outcome>();
                    outcome->ready = true;
                    outcome->result.texture = cachedImages[head.url];
                }
                decodingImages.push_back({head, std::move(outcome)});
                imagesLoadingQueue.pop_front();
                continue;
            }
            break;
        }
        if (imagesLoadingQueue.empty()) {
            CancelSentAhead();
            isRunning = false;
            return;
        }
        isRunning = true;
        const QueueEntry& head = imagesLoadingQueue.front();
        Promise<Download> done;
        if (sentAhead && sentAhead->serial == head.serial) {
            // Already on its way: it went out when the download before it ended.
            activeRequest = std::move(sentAhead->request);
            done = sentAhead->done;
            sentAhead.reset();
            if (done.IsSet()) {
                // Its reply came in with the one before: taken now, in turn.
                activeRequest.reset();
                TakeDownloaded(done.GetFuture().await_resume());
                continue;
            }
        } else {
            CancelSentAhead();
            SendDownload(head.url, done);
        }
        downloadRoutine = StartRoutine(DownloadImage(head.url, head.targetImage, done));
        if (!downloadRoutine) {
            // Without an engine to run it the routine never starts; the entries wait.
            if (activeRequest) activeRequest->Cancel();
            activeRequest.reset();
            isRunning = false;
            return;
        }
        break;
    }
    SendAhead();
}

Routine ImageLoader::DownloadImage(std::string url, Ref<TextureImage> targetImage, Promise<Download> done) {
    (void)url;
    (void)targetImage;
    auto reply = done.GetFuture();
    std::shared_ptr<HttpRequestHandle> request = activeRequest;
    // A request that could not even be sent fails at once; waiting for the next pass
    // of the routines keeps a run of such entries from starting each other recursively.
    if (reply.IsReady()) co_await WaitSecondsRealtime{0};
    Download download = co_await reply;
    if (activeRequest == request) activeRequest.reset();
    OnDownloaded(std::move(download));
    // The finished web request is released last.
    request.reset();
}


HttpCompletion ImageLoader::DownloadCompletion(Promise<Download> done) {
    return [done](const HttpRequest&, const HttpResponse* response) mutable {
        Download download;
        if (!response) {
            download.error = "no reply (the connection failed or timed out)";
        } else if (response->status >= 400 || response->status < 100) {
            download.error = "HTTP status " + std::to_string(response->status);
        } else {
            download.ok = true;
            download.body = response->body;
        }
        done.Set(std::move(download));
    };
}

void ImageLoader::SendDownload(const std::string& url, Promise<Download>& done) {
    activeRequest.reset();
    try {
        IHttpClient* http = AppServices::Get().http;
        if (!http) {
            done.Set({false, {}, "no HTTP client"});
            return;
        }
        std::string error;
        auto request = PictureRequest(url, &error);
        if (!request) {
            done.Set({false, {}, error});
            return;
        }
        activeRequest = http->Send(std::move(*request), DownloadCompletion(done));
    } catch (const std::exception& e) {
        if (!done.IsSet()) done.Set({false, {}, e.what()});
    }
}

// The entry the queue downloads once the head's download ends: the first after the head
// that is neither passed over nor served by a download already made or under way.
const ImageLoader::QueueEntry* ImageLoader::NextToDownload() const {
    if (imagesLoadingQueue.size() < 2) return nullptr;
    const std::string& headUrl = imagesLoadingQueue.front().url;
    for (std::size_t i = 1; i < imagesLoadingQueue.size(); ++i) {
        const QueueEntry& entry = imagesLoadingQueue[i];
        if (!entry.targetImage.Get() || IsOutdated(entry)) continue;
        if (entry.url == headUrl || cachedImages.count(entry.url)) continue;
        if (std::any_of(decodingImages.begin(), decodingImages.end(), [&](const DecodingEntry& d) { return d.entry.url == entry.url; }))
            continue;
        return &entry;
    }
    return nullptr;
}

// Hands the client the next download, to go out the moment the running one ends.
void ImageLoader::SendAhead() {
    if (sentAhead || !isRunning || !activeRequest) return;
    const QueueEntry* next = NextToDownload();
    if (!next) return;
    try {
        IHttpClient* http = AppServices::Get().http;
        if (!http) return;
        std::string error;
        auto request = PictureRequest(next->url, &error);
        // An address that cannot be asked for fails in its turn, not ahead of it.
        if (!request) return;
        Promise<Download> done;
        auto handle = http->SendAfter(*activeRequest, std::move(*request), DownloadCompletion(done), {});
        if (handle) sentAhead = SentAhead{next->serial, std::move(handle), done};
    } catch (const std::exception& e) {
        // Not sent ahead; it goes out in its turn.
        LogWarning(std::string("Image loader: could not send the next picture ahead: ") + e.what());
    }
}

void ImageLoader::CancelSentAhead() {
    if (!sentAhead) return;
    if (sentAhead->request) sentAhead->request->Cancel();
    sentAhead.reset();
}

// The download of the head entry is done: its picture decodes while the next one downloads.
void ImageLoader::OnDownloaded(Download download) {
    TakeDownloaded(std::move(download));
    StartNextDownload();
    ApplyDecoded();
}

void ImageLoader::TakeDownloaded(Download download) {
    try {
        std::shared_ptr<Outcome> outcome;
        if (download.ok) {
            outcome = DecodeBody(std::move(download.body));
        } else {
            outcome = std::make_shared<Outcome>();
            outcome->ready = true;
            outcome->result.error = std::move(download.error);
        }
        if (!imagesLoadingQueue.empty()) {
            decodingImages.push_back({std::move(imagesLoadingQueue.front()), std::move(outcome)});
            imagesLoadingQueue.pop_front();
        }
    } catch (const std::exception& e) {
        LogError(std::string("Image Loading Error: ") + e.what());
        if (!imagesLoadingQueue.empty()) PopHead();
    }
}

std::shared_ptr<ImageLoader::Outcome> ImageLoader::DecodeBody(std::string body) {
    auto outcome = std::make_shared<Outcome>();
    IPictureDecoder* decoder = AppServices::Get().pictures;
    if (!decoder) {
        // No decoder behind the frame thread: decoded here.
        DecodedPicture picture = DecodePicture(std::move(body), ImageDecodeLimits{});
        outcome->ready = true;
        outcome->result = {std::move(picture.texture), std::move(picture.error)};
        return outcome;
    }
    std::weak_ptr<Outcome> weak = outcome;
    outcome->decoding = decoder->Decode(std::move(body), [this, weak](DecodedPicture picture) {
        auto target = weak.lock();
        if (!target) return;
        target->ready = true;
        target->decoding.reset();
        target->result = {std::move(picture.texture), std::move(picture.error)};
        ApplyDecoded();
    });
    return outcome;
}

// Results are applied in queue order: a picture decoded early waits for those before it.
void ImageLoader::ApplyDecoded() {
    while (!decodingImages.empty() && decodingImages.front().outcome->ready) {
        DecodingEntry done = std::move(decodingImages.front());
        decodingImages.pop_front();
        ApplyResult(done.entry, *done.outcome);
        ForgetEntry(done.entry.targetImage.Get());
    }
}

void ImageLoader::ApplyResult(const QueueEntry& entry, Outcome& outcome) {
    const std::string& url = entry.url;
    try {
        TextureImage* target = entry.targetImage.Get();
        const bool outdated = IsOutdated(entry);
        if (!outcome.result.texture) {
            if (!outcome.reported) LogWarning("Image Loading Error: " + outcome.result.error + " (" + AddressForLog(url) + ")");
            outcome.reported = true;
            if (target && !outdated) DisableImageSpinner(*target);
        } else if (target) {
            // Should the address be cached already, the texture cached first is kept and shared.
            auto [cached, inserted] = cachedImages.try_emplace(url, outcome.result.texture);
            if (!outdated) UpdateObjectImage(*target, cached->second);
        }
    } catch (const std::exception& e) {
        LogError(std::string("Image Loading Error: ") + e.what() + " (" + AddressForLog(url) + ")");
    }
}

void ImageLoader::PopHead() {
    const TextureImage* target = imagesLoadingQueue.front().targetImage.Get();
    imagesLoadingQueue.pop_front();
    ForgetEntry(target);
}

void ImageLoader::ForgetEntry(const TextureImage* target) {
    if (!target) return;
    if (auto known = targets.find(target); known != targets.end() && --known->second.pending <= 0) targets.erase(known);
}

bool ImageLoader::IsOutdated(const QueueEntry& entry) const {
    const TextureImage* target = entry.targetImage.Get();
    if (!target) return false;
    auto known = targets.find(target);
    return known != targets.end() && known->second.wanted != entry.url;
}

void ImageLoader::ClearQueue() {
    isRunning = false;
    // The download waiting behind the running one goes first, so it never starts.
    CancelSentAhead();
    if (downloadRoutine) {
        StopRoutine(downloadRoutine);
        downloadRoutine = {};
    }
    if (activeRequest) {
        activeRequest->Cancel();
        activeRequest.reset();
    }
    // Pictures still decoding belong to the screen being left: dropped with the rest.
    for (auto& waiting : decodingImages)
        if (waiting.outcome->decoding) waiting.outcome->decoding->Cancel();
    decodingImages.clear();
    imagesLoadingQueue.clear();
    targets.clear();
    // The cache keeps its pictures in their compressed form: pixels the renderer has not
    // already let go (pictures of the screen being left that were never drawn) go now,
    // and come back from the file when a picture is drawn again.
    for (const auto& [url, texture] : cachedImages)
        if (texture) texture->ReleasePixels();
}

std::size_t ImageLoader::CachedBytes() const {
    std::size_t total = 0;
    for (const auto& [url, texture] : cachedImages)
        if (texture) total += texture->ByteSize();
    return total;
}

void ImageLoader::UpdateObjectImage(TextureImage& targetImage, std::shared_ptr<const Texture> downloadedImage) {
    targetImage.SetTexture(std::move(downloadedImage));
    targetImage.SetColor(Color::FromBytes(255, 255, 255, 255));
    DisableImageSpinner(targetImage);
}

void ImageLoader::DisableImageSpinner(TextureImage& targetImage) {
    Image* spinner = FindSpinner(targetImage);
    if (spinner && spinner->Object().Tag() == "Spinner") spinner->Object().SetActive(false);
}
