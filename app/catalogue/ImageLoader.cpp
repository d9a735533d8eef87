#include "app/catalogue/ImageLoader.h"

void ImageLoader::LoadImageFromURL(TextureImage*, const std::string&) {}
void ImageLoader::ClearQueue() {}
