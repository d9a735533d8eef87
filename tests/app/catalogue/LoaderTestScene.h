#pragma once

// A scene for picture loader tests: the services with a given HTTP client, and
// course-item-like objects whose picture sits beside its spinner:
//
//   Item (a panel image without a sprite) -> { Picture (TextureImage), Spinner (sprite image tagged "Spinner") }

#include "app/catalogue/ImageLoader.h"
#include "app/core/AppServices.h"
#include "engine/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextureImage.h"
#include "platform/http/HttpClient.h"
#include "platform/image/PictureDecoder.h"

#include <string>

struct LoaderItem {
    SceneObject* root = nullptr;
    TextureImage* picture = nullptr;
    SceneObject* spinner = nullptr;

    bool SpinnerShown() const { return spinner->ActiveSelf(); }
    int PictureWidth() const { return picture->GetTexture() ? picture->GetTexture()->width : 0; }
};

inline constexpr Color placeholderGrey = Color::FromBytes(212, 212, 212, 255);

class LoaderTestScene {
public:
    explicit LoaderTestScene(IHttpClient& http)
        : http(http) {
        services = &engine.GetScene().CreateObject("Services").AddComponent<AppServices>();
        services->http = &http;
        engine.AddCompletionPump([this] {
            this->http.DeliverCompletions();
            if (decoder) decoder->DeliverCompletions();
        });
        loader = &ImageLoader::Instance();
    }

    // Pictures decode behind the frame thread through `pictures`; none: on it.
    void UseDecoder(IPictureDecoder* pictures) {
        decoder = pictures;
        services->pictures = pictures;
    }

    LoaderItem MakeItem(const std::string& name, const std::string& spinnerTag = "Spinner") {
        LoaderItem item;
        item.root = &engine.GetScene().CreateObject(name);
        item.root->AddComponent<Image>();
        SceneObject& picture = item.root->CreateChild("Picture");
        item.picture = &picture.AddComponent<TextureImage>();
        item.picture->SetColor(placeholderGrey);
        item.spinner = &item.root->CreateChild("Spinner");
        item.spinner->SetTag(spinnerTag);
        item.spinner->AddComponent<Image>().SetSprite("spinner");
        return item;
    }

    void Frame() { engine.RunFrame(1.0 / 60); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    Engine engine;
    IHttpClient& http;
    AppServices* services = nullptr;
    IPictureDecoder* decoder = nullptr;
    ImageLoader* loader = nullptr;
};
