/* The least a program showing the app's first screen does: the same requests the app
   sent (read from a file), over the same TLS, each sent as soon as the reply it waited
   for is in, with libcurl's multi interface on one thread and one kept connection per
   host where a TLS handshake would otherwise be paid twice; the pictures decoded on a
   second thread while the network goes on; then one frame painted with Cairo and
   Pango: the pictures at their card size and a few Arabic lines.
   Built with FLOOR_VIDEO (start_floor_walk), it then plays a lesson video as a plain C
   program would, with libmpv drawing through its software render API into a Cairo
   surface at the video's own size, shown on a landscape screen: played to its first
   picture, paused, sought to 5 s exactly, that picture drawn, and closed, as the
   walkthrough's lesson video step does. Only what a program that shows the video in
   its own surface and has no sound device would set differs from libmpv's defaults
   (the video output, no audio, none of mpv's on-screen overlays); the demuxer cache,
   read-ahead and decoder threads are libmpv's own.

   usage: start_floor_road REQUESTS [CA_FILE]
          start_floor_walk REQUESTS CA_FILE VIDEO_URL
   REQUESTS holds one block per request:
     R <after> <METHOD> <URL>     after: the number (from 0) of the request whose reply
                                  must be in before this one is sent, or -1
     H <Name>: <value>            a header (any number)
     T <content type>             the body's type
     B <body>                     the body, on one line
     E                            end of the block
   Exits 0 when every request got a 2xx reply and every picture decoded. */
#include <curl/curl.h>
#include <jpeglib.h>
#ifdef FLOOR_VIDEO
#include <mpv/client.h>
#include <mpv/render.h>
#include <time.h>
#endif
#include <pango/pangocairo.h>
#include <png.h>
#include <pthread.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { maxRequests = 256 };

typedef struct {
    int after;
    char method[8];
    char* url;
    struct curl_slist* headers;
    char* contentType;
    char* body;
    /* The reply. */
    char* reply;
    size_t replyLength;
    long status;
    int sent, done, isPicture;
    CURL* easy;
} Request;

typedef struct {
    int width, height;
    unsigned char* argb; /* premultiplied, Cairo's layout */
} Picture;

static Request requests[maxRequests];
static int requestCount;

static Picture pictures[maxRequests];
static int pictureCount, decodeFailures;
static int decodeQueue[maxRequests];
static int queued, taken, noMore;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;

static char* Copy(const char* text)
{
    size_t n = strlen(text);
    char* out = malloc(n + 1);
    memcpy(out, text, n + 1);
    return out;
}

static void Chomp(char* line)
{
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = 0;
}

static int ReadRequests(const char* path)
{
    FILE* in = fopen(path, "r");
    if (!in)
        return 0;
    static char line[1 << 16];
    Request* current = NULL;
    while (fgets(line, sizeof line, in)) {
        Chomp(line);
        if (line[0] == 'R' && requestCount < maxRequests) {
            current = &requests[requestCount++];
            char url[8192];
            if (sscanf(line + 2, "%d %7s %8191s", &current->after, current->method, url) != 3) {
                fclose(in);
                return 0;
            }
            current->url = Copy(url);
        } else if (current && line[0] == 'H') {
            current->headers = curl_slist_append(current->headers, line + 2);
        } else if (current && line[0] == 'T') {
            current->contentType = Copy(line + 2);
        } else if (current && line[0] == 'B') {
            current->body = Copy(line + 2);
        } else if (line[0] == 'E') {
            current = NULL;
        }
    }
    fclose(in);
    return requestCount > 0;
}

static size_t Keep(char* data, size_t size, size_t count, void* user)
{
    Request* request = user;
    size_t n = size * count;
    request->reply = realloc(request->reply, request->replyLength + n + 1);
    memcpy(request->reply + request->replyLength, data, n);
    request->replyLength += n;
    request->reply[request->replyLength] = 0;
    return n;
}

static void Premultiply(Picture* picture, const unsigned char* rgba, int channels)
{
    size_t pixels = (size_t)picture->width * picture->height;
    picture->argb = malloc(pixels * 4);
    uint32_t* out = (uint32_t*)picture->argb;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = rgba + i * channels;
        unsigned a = channels == 4 ? p[3] : 255;
        unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
        out[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

static int DecodePng(const Request* request, Picture* picture)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, request->reply, request->replyLength))
        return 0;
    image.format = PNG_FORMAT_RGBA;
    unsigned char* rgba = malloc(PNG_IMAGE_SIZE(image));
    int ok = png_image_finish_read(&image, NULL, rgba, 0, NULL);
    if (ok) {
        picture->width = (int)image.width;
        picture->height = (int)image.height;
        Premultiply(picture, rgba, 4);
    }
    free(rgba);
    png_image_free(&image);
    return ok;
}

struct JpegError {
    struct jpeg_error_mgr base;
    jmp_buf jump;
};

static void JpegFail(j_common_ptr info) { longjmp(((struct JpegError*)info->err)->jump, 1); }

static int DecodeJpeg(const Request* request, Picture* picture)
{
    struct jpeg_decompress_struct info;
    struct JpegError error;
    unsigned char* rgb = NULL;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegFail;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        free(rgb);
        return 0;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, (const unsigned char*)request->reply, (unsigned long)request->replyLength);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture->width = (int)info.output_width;
    picture->height = (int)info.output_height;
    rgb = malloc((size_t)picture->width * picture->height * 3);
    while (info.output_scanline < info.output_height) {
        unsigned char* row = rgb + (size_t)info.output_scanline * picture->width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    Premultiply(picture, rgb, 3);
    free(rgb);
    return 1;
}

static void* Decoder(void* unused)
{
    (void)unused;
    for (;;) {
        pthread_mutex_lock(&lock);
        while (taken == queued && !noMore)
            pthread_cond_wait(&changed, &lock);
        if (taken == queued) {
            pthread_mutex_unlock(&lock);
            return NULL;
        }
        const Request* request = &requests[decodeQueue[taken++]];
        pthread_mutex_unlock(&lock);
        Picture picture = {0, 0, NULL};
        const unsigned char* bytes = (const unsigned char*)request->reply;
        int ok = request->replyLength > 4 && bytes[0] == 0x89 && bytes[1] == 'P' ? DecodePng(request, &picture)
            : request->replyLength > 2 && bytes[0] == 0xff && bytes[1] == 0xd8 ? DecodeJpeg(request, &picture)
                                                                               : 0;
        pthread_mutex_lock(&lock);
        if (ok)
            pictures[pictureCount++] = picture;
        else
            ++decodeFailures;
        pthread_mutex_unlock(&lock);
    }
}

static char* OriginOf(const char* url)
{
    const char* scheme = strstr(url, "://");
    const char* end = scheme ? strchr(scheme + 3, '/') : NULL;
    size_t n = end ? (size_t)(end - url) : strlen(url);
    char* origin = malloc(n + 1);
    memcpy(origin, url, n);
    origin[n] = 0;
    return origin;
}

/* A request to a TLS host waits while another one to it is out, so both go over the
   connection the first one opens. */
static int TlsHostBusy(const Request* request)
{
    if (strncmp(request->url, "https://", 8) != 0)
        return 0;
    char* origin = OriginOf(request->url);
    int busy = 0;
    for (int i = 0; i < requestCount && !busy; ++i) {
        if (!requests[i].sent || requests[i].done)
            continue;
        char* other = OriginOf(requests[i].url);
        busy = strcmp(origin, other) == 0;
        free(other);
    }
    free(origin);
    return busy;
}

static void Start(CURLM* multi, Request* request, const char* caFile)
{
    CURL* easy = curl_easy_init();
    request->easy = easy;
    request->sent = 1;
    curl_easy_setopt(easy, CURLOPT_URL, request->url);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, "X25519:P-256:P-384");
    if (caFile)
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
    if (request->contentType) {
        char header[512];
        snprintf(header, sizeof header, "Content-Type: %s", request->contentType);
        request->headers = curl_slist_append(request->headers, header);
    }
    if (strcmp(request->method, "POST") == 0) {
        request->headers = curl_slist_append(request->headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->body ? request->body : "");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
    curl_multi_add_handle(multi, easy);
}

static void Paint(void)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 720, 1280);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_paint(cr);
    for (int i = 0; i < pictureCount; ++i) {
        const Picture* p = &pictures[i];
        cairo_surface_t* image = cairo_image_surface_create_for_data(p->argb, CAIRO_FORMAT_ARGB32, p->width, p->height, p->width * 4);
        /* Cards of 300 x 200 pixels, three rows of the home screen's lists. */
        double x = 20 + (i % 7) * 320, y = 200 + (i / 7) * 300;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, 300, 200);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, 300.0 / p->width, 200.0 / p->height);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(image);
    }
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans Arabic 16");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_auto_dir(layout, TRUE);
    pango_layout_set_width(layout, 680 * PANGO_SCALE);
    pango_layout_set_text(layout,
        "\xd8\xaa\xd8\xb3\xd8\xac\xd9\x8a\xd9\x84 \xd8\xa7\xd9\x84\xd8\xaf\xd8\xae\xd9\x88\xd9\x84\n"
        "\xd8\xa7\xd9\x84\xd8\xaf\xd9\x88\xd8\xb1\xd8\xa7\xd8\xaa \xd8\xa7\xd9\x84\xd9\x85\xd9\x85\xd9\x8a\xd8\xb2\xd8\xa9\n"
        "\xd8\xa7\xd9\x84\xd8\xa3\xd9\x83\xd8\xab\xd8\xb1 \xd9\x85\xd8\xa8\xd9\x8a\xd8\xb9\xd8\xa7\n"
        "\xd8\xa7\xd9\x84\xd8\xa3\xd8\xad\xd8\xaf\xd8\xab",
        -1);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, 20, 20);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

#ifdef FLOOR_VIDEO
static pthread_mutex_t videoLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t videoChanged = PTHREAD_COND_INITIALIZER;
static int videoWoken;

/* From mpv's threads: only wakes the loop. */
static void VideoWake(void* unused)
{
    (void)unused;
    pthread_mutex_lock(&videoLock);
    videoWoken = 1;
    pthread_cond_signal(&videoChanged);
    pthread_mutex_unlock(&videoLock);
}

/* Draws mpv's current picture into `frame` (made at the video's size) and shows it on
   the screen. Returns 0 when there is no picture to draw yet. */
static int DrawVideo(mpv_handle* mpv, mpv_render_context* render, cairo_surface_t** frame, cairo_t* screen)
{
    int64_t width = 0, height = 0;
    if (mpv_get_property(mpv, "width", MPV_FORMAT_INT64, &width) < 0 || mpv_get_property(mpv, "height", MPV_FORMAT_INT64, &height) < 0
        || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return 0;
    if (!*frame || cairo_image_surface_get_width(*frame) != width || cairo_image_surface_get_height(*frame) != height) {
        if (*frame)
            cairo_surface_destroy(*frame);
        *frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, (int)width, (int)height);
    }
    int size[2] = {(int)width, (int)height};
    size_t stride = (size_t)cairo_image_surface_get_stride(*frame);
    int block = 0;
    cairo_surface_flush(*frame);
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, "bgr0"},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, cairo_image_surface_get_data(*frame)},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, NULL},
    };
    if (mpv_render_context_render(render, params) < 0)
        return 0;
    cairo_surface_mark_dirty(*frame);
    cairo_save(screen);
    double fit = 1280.0 / (double)width < 720.0 / (double)height ? 1280.0 / (double)width : 720.0 / (double)height;
    cairo_translate(screen, (1280 - width * fit) / 2, (720 - height * fit) / 2);
    cairo_scale(screen, fit, fit);
    cairo_set_source_surface(screen, *frame, 0, 0);
    cairo_paint(screen);
    cairo_restore(screen);
    return 1;
}

/* Plays the lesson video: to its first picture, paused, sought to 5 s, drawn. */
static int PlayVideo(const char* url)
{
    mpv_handle* mpv = mpv_create();
    if (!mpv)
        return 0;
    mpv_set_option_string(mpv, "vo", "libmpv");
    mpv_set_option_string(mpv, "audio", "no");
    mpv_set_option_string(mpv, "load-stats-overlay", "no");
    mpv_set_option_string(mpv, "load-osd-console", "no");
    mpv_set_option_string(mpv, "load-auto-profiles", "no");
    if (mpv_initialize(mpv) < 0) {
        mpv_terminate_destroy(mpv);
        return 0;
    }
    mpv_render_param create[] = {
        {MPV_RENDER_PARAM_API_TYPE, MPV_RENDER_API_TYPE_SW},
        {MPV_RENDER_PARAM_INVALID, NULL},
    };
    mpv_render_context* render = NULL;
    if (mpv_render_context_create(&render, mpv, create) < 0) {
        mpv_terminate_destroy(mpv);
        return 0;
    }
    mpv_set_wakeup_callback(mpv, VideoWake, NULL);
    mpv_render_context_set_update_callback(render, VideoWake, NULL);
    cairo_surface_t* screenSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
    cairo_t* screen = cairo_create(screenSurface);
    cairo_set_source_rgb(screen, 0, 0, 0);
    cairo_paint(screen);
    cairo_surface_t* frame = NULL;
    const char* load[] = {"loadfile", url, NULL};
    mpv_command_async(mpv, 0, load);

    enum { toFirstPicture, seeking, finished, failed } stage = toFirstPicture;
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 20;
    while (stage != finished && stage != failed) {
        pthread_mutex_lock(&videoLock);
        int timedOut = 0;
        while (!videoWoken && !timedOut)
            timedOut = pthread_cond_timedwait(&videoChanged, &videoLock, &deadline) != 0;
        videoWoken = 0;
        pthread_mutex_unlock(&videoLock);
        if (timedOut) {
            fprintf(stderr, "start_floor_walk: the video did not play in time\n");
            stage = failed;
            break;
        }
        for (;;) {
            mpv_event* event = mpv_wait_event(mpv, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_END_FILE && ((mpv_event_end_file*)event->data)->reason == MPV_END_FILE_REASON_ERROR) {
                fprintf(stderr, "start_floor_walk: the video did not play\n");
                stage = failed;
            } else if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && stage == seeking) {
                /* The sought picture is the current one now. */
                if (DrawVideo(mpv, render, &frame, screen))
                    stage = finished;
            }
        }
        if (stage == toFirstPicture && (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME)
            && DrawVideo(mpv, render, &frame, screen)) {
            int paused = 1;
            mpv_set_property_async(mpv, 0, "pause", MPV_FORMAT_FLAG, &paused);
            const char* seek[] = {"seek", "5", "absolute+exact", NULL};
            mpv_command_async(mpv, 0, seek);
            stage = seeking;
        } else if (stage == seeking) {
            mpv_render_context_update(render);
        }
    }
    cairo_surface_flush(screenSurface);
    if (frame)
        cairo_surface_destroy(frame);
    cairo_destroy(screen);
    cairo_surface_destroy(screenSurface);
    mpv_render_context_set_update_callback(render, NULL, NULL);
    mpv_render_context_free(render);
    mpv_terminate_destroy(mpv);
    return stage == finished;
}
#endif

int main(int argc, char** argv)
{
    if (argc < 2 || !ReadRequests(argv[1])) {
        fprintf(stderr, "usage: start_floor_road REQUESTS [CA_FILE]\n");
        return 2;
    }
    const char* caFile = argc > 2 ? argv[2] : NULL;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    pthread_t decoder;
    pthread_create(&decoder, NULL, Decoder, NULL);
    CURLM* multi = curl_multi_init();
    int failures = 0, finished = 0;
    while (finished < requestCount) {
        for (int i = 0; i < requestCount; ++i) {
            Request* r = &requests[i];
            if (r->sent || (r->after >= 0 && (r->after >= requestCount || !requests[r->after].done)) || TlsHostBusy(r))
                continue;
            Start(multi, r, caFile);
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0, justDone = 0;
        CURLMsg* message;
        while ((message = curl_multi_info_read(multi, &left))) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Request* r = NULL;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, (char**)&r);
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &r->status);
            char* type = NULL;
            curl_easy_getinfo(message->easy_handle, CURLINFO_CONTENT_TYPE, &type);
            if (message->data.result != CURLE_OK || r->status < 200 || r->status > 299) {
                fprintf(stderr, "start_floor_road: %s %s failed (%ld)\n", r->method, r->url, r->status);
                ++failures;
            } else if (type && strncmp(type, "image/", 6) == 0) {
                pthread_mutex_lock(&lock);
                decodeQueue[queued++] = (int)(r - requests);
                pthread_cond_signal(&changed);
                pthread_mutex_unlock(&lock);
            }
            curl_multi_remove_handle(multi, message->easy_handle);
            r->done = 1;
            ++finished;
            ++justDone;
        }
        /* A reply in may let waiting requests go at once. */
        if (finished < requestCount && !justDone)
            curl_multi_poll(multi, NULL, 0, 100, NULL);
    }
    pthread_mutex_lock(&lock);
    noMore = 1;
    pthread_cond_signal(&changed);
    pthread_mutex_unlock(&lock);
    pthread_join(decoder, NULL);
    Paint();
    for (int i = 0; i < requestCount; ++i) {
        curl_easy_cleanup(requests[i].easy);
        curl_slist_free_all(requests[i].headers);
        free(requests[i].url);
        free(requests[i].body);
        free(requests[i].contentType);
        free(requests[i].reply);
    }
    for (int i = 0; i < pictureCount; ++i)
        free(pictures[i].argb);
    curl_multi_cleanup(multi);
    curl_global_cleanup();
    if (decodeFailures)
        fprintf(stderr, "start_floor_road: %d pictures did not decode\n", decodeFailures);
    if (failures || decodeFailures)
        return 1;
#ifdef FLOOR_VIDEO
    if (argc < 4 || !PlayVideo(argv[3]))
        return 1;
#endif
    return 0;
}
