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

}  // namespace

void ImageLoader::Awake() {
    Singleton<ImageLoader>::Awake();
    cachedImages.clear();
    imagesLoadingQueue.clear();
    decodingImages.clear();
    targets.clear();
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
    if (auto known = targets.find(targetImage); known != targets.end()) known->second.wanted = url;

    if (url.empty()) {
        if (Image* spinner = FindSpinner(*targetImage)) spinner->Object().SetActive(false);
        return;
    }
    if (auto cached = cachedImages.find(url); cached != cachedImages.end()) {
        UpdateObjectImage(*targetImage, cached->second);
        return;
    }
    imagesLoadingQueue.push_back({url, Ref<TextureImage>(targetImage)});
    TargetState& state = targets[targetImage];
    state.wanted = url;
    ++state.pending;
    RunQueue();
}

void ImageLoader::RunQueue() {
    if (isRunning) return;
    StartNextDownload();
}

void ImageLoader::StartNextDownload() {
    while (!imagesLoadingQueue.empty()) {
        const QueueEntry& head = imagesLoadingQueue.front();
        TextureImage* target = head.targetImage.Get();
        // Entries whose target is gone or has since asked for another picture would show
        // nothing; they are passed over without a request.
        if (!target || IsOutdated(head)) {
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
        isRunning = false;
        return;
    }
    isRunning = true;
    const QueueEntry& head = imagesLoadingQueue.front();
    downloadRoutine = StartRoutine(DownloadImage(head.url, head.targetImage));
    // Without an engine to run it the routine never starts; the entries wait.
    if (!downloadRoutine && !activeRequest) isRunning = false;
}

Routine ImageLoader::DownloadImage(std::string url, Ref<TextureImage> targetImage) {
    (void)targetImage;
    Promise<Download> done;
    auto reply = done.GetFuture();
    SendDownload(url, done);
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

void ImageLoader::SendDownload(const std::string& url, Promise<Download>& done) {
    activeRequest.reset();
    try {
        IHttpClient* http = AppServices::Get().http;
        if (!http) {
            done.Set({false, {}, "no HTTP client"});
            return;
        }
        std::string error;
        auto request = BuildGet(url, {}, &error);
        if (!request) {
            done.Set({false, {}, error});
            return;
        }
        request->redirects = RedirectPolicy::httpsOnly;
        activeRequest = http->Send(std::move(*request), [done](const HttpRequest&, const HttpResponse* response) mutable {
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
        });
    } catch (const std::exception& e) {
        if (!done.IsSet()) done.Set({false, {}, e.what()});
    }
}

// The download of the head entry is done: its picture decodes while the next one downloads.
void ImageLoader::OnDownloaded(Download download) {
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
    StartNextDownload();
    ApplyDecoded();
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
