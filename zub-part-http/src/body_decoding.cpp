#include "body_decoding.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include <brotli/decode.h>
#include <gio/gio.h>

#include <zub_base/ascii.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>

namespace zub_part_http::soup {

namespace {

// Work in one step, counted in bytes taken and given by every coding: a
// coding that takes much and gives nothing yields the loop now and then.
constexpr std::size_t WORK_PER_STEP = 16 * BodyDecoder::STEP;

// What may follow the end of a coding's stream from the coding before it
// (padding, say); more is a body that goes on past its end.
constexpr std::size_t PAST_END_MOST = BodyDecoder::STEP;

// What a call with no input points at.
constexpr std::uint8_t NOTHING = 0;

HttpError not_of(const char* coding, std::string_view why)
{
    return HttpError::incomplete_body(std::string("it is not the ") + coding + " it claims to be (" + std::string(why)
                                      + ")");
}

} // namespace

// One content coding. Each call decodes what it can of `in` into at most
// `room` bytes at `out`, and keeps what it could not hand on yet for the next.
class CodingStage {
public:
    struct Done {
        std::size_t consumed = 0;
        std::size_t produced = 0;
        // No progress: it needs more input than it was given.
        bool stuck = false;
    };
    virtual ~CodingStage() = default;
    virtual std::variant<Done, HttpError> decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                                 std::size_t room)
        = 0;
    // Whether its stream has ended: what follows is not the body's.
    virtual bool finished() const = 0;
    // Why the body stopped short of the end of its coding, if it did.
    virtual std::optional<HttpError> end() const = 0;
    virtual const char* name() const = 0;
};

namespace {

class ZlibStage final : public CodingStage {
public:
    explicit ZlibStage(GZlibCompressorFormat format) : m_format(format), m_converter(converter_for(format)) { }

    std::variant<Done, HttpError> decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                         std::size_t room) override
    {
        m_fed = m_fed || size > 0;
        if (m_replay_at < m_replay.size())
            return replay(in, size, out, room);
        std::string why;
        auto done = convert(in, size, out, room, why);
        if (done) {
            keep_unsure(in, done->consumed, done->produced);
            return *done;
        }
        // "deflate" is sent bare as often as in its zlib wrapper.
        if (m_format == G_ZLIB_COMPRESSOR_FORMAT_ZLIB && !m_produced && m_unsure_kept) {
            m_format = G_ZLIB_COMPRESSOR_FORMAT_RAW;
            m_converter = converter_for(m_format);
            m_replay = std::move(m_unsure);
            m_replay.insert(m_replay.end(), in, in + size);
            m_replay_at = 0;
            return Done { size, 0, false };
        }
        return not_of(name(), why);
    }

    bool finished() const override { return m_finished; }

    std::optional<HttpError> end() const override
    {
        if (m_finished || !m_fed)
            return std::nullopt;
        return HttpError::incomplete_body(std::string("its ") + name() + " stream ends early");
    }

    const char* name() const override { return m_format == G_ZLIB_COMPRESSOR_FORMAT_GZIP ? "gzip" : "deflate"; }

private:
    static zub_base::GObjectRef<GConverter> converter_for(GZlibCompressorFormat format)
    {
        return zub_base::adopt_object(G_CONVERTER(g_zlib_decompressor_new(format)));
    }

    // None, with `why`, for bytes that are not of the coding.
    std::optional<Done> convert(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t room,
                                std::string& why)
    {
        gsize read = 0, written = 0;
        zub_base::OwnedError error;
        GConverterResult r = g_converter_convert(m_converter.get(), size > 0 ? in : &NOTHING, size, out, room,
                                                 G_CONVERTER_NO_FLAGS, &read, &written, zub_base::out(error));
        if (r == G_CONVERTER_ERROR) {
            // Only the rest of a header or of a code: more input decides.
            if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT))
                return Done { 0, 0, true };
            why = error->message;
            return std::nullopt;
        }
        m_finished = r == G_CONVERTER_FINISHED;
        m_produced = m_produced || written > 0;
        return Done { read, written, read == 0 && written == 0 && !m_finished };
    }

    // A zlib stream's first bytes are kept until it shows it is one, up to a
    // step's worth: a bare stream fails on the wrapper's first two bytes.
    void keep_unsure(const std::uint8_t* in, std::size_t consumed, std::size_t produced)
    {
        if (m_format != G_ZLIB_COMPRESSOR_FORMAT_ZLIB || !m_unsure_kept)
            return;
        if (produced > 0 || m_unsure.size() + consumed > BodyDecoder::STEP) {
            m_unsure_kept = false;
            m_unsure = {};
            return;
        }
        m_unsure.insert(m_unsure.end(), in, in + consumed);
    }

    // Decodes the bytes the zlib wrapper took before it failed, as the bare
    // stream they are; the caller's input waits behind them.
    std::variant<Done, HttpError> replay(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t room)
    {
        std::string why;
        auto done = convert(m_replay.data() + m_replay_at, m_replay.size() - m_replay_at, out, room, why);
        if (!done)
            return not_of(name(), why);
        m_replay_at += done->consumed;
        if (m_replay_at == m_replay.size()) {
            m_replay = {};
            m_replay_at = 0;
        }
        if (!done->stuck)
            return Done { 0, done->produced, false };
        // The rest of a code is in the caller's input.
        m_replay.insert(m_replay.end(), in, in + size);
        return Done { size, 0, size == 0 };
    }

    GZlibCompressorFormat m_format;
    zub_base::GObjectRef<GConverter> m_converter;
    Bytes m_unsure;
    bool m_unsure_kept = true;
    Bytes m_replay;
    std::size_t m_replay_at = 0;
    bool m_fed = false;
    bool m_produced = false;
    bool m_finished = false;
};

class BrotliStage final : public CodingStage {
public:
    BrotliStage() : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) { }
    ~BrotliStage() override { BrotliDecoderDestroyInstance(m_state); }
    BrotliStage(const BrotliStage&) = delete;
    BrotliStage& operator=(const BrotliStage&) = delete;

    std::variant<Done, HttpError> decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                         std::size_t room) override
    {
        m_fed = m_fed || size > 0;
        const std::uint8_t* next_in = size > 0 ? in : &NOTHING;
        std::size_t in_left = size;
        std::uint8_t* next_out = out;
        std::size_t room_left = room;
        BrotliDecoderResult r
            = BrotliDecoderDecompressStream(m_state, &in_left, &next_in, &room_left, &next_out, nullptr);
        if (r == BROTLI_DECODER_RESULT_ERROR)
            return not_of(name(), BrotliDecoderErrorString(BrotliDecoderGetErrorCode(m_state)));
        m_finished = r == BROTLI_DECODER_RESULT_SUCCESS;
        Done done { size - in_left, room - room_left, false };
        done.stuck = done.consumed == 0 && done.produced == 0 && r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
        return done;
    }

    bool finished() const override { return m_finished; }

    std::optional<HttpError> end() const override
    {
        if (m_finished || !m_fed)
            return std::nullopt;
        return HttpError::incomplete_body("its br stream ends early");
    }

    const char* name() const override { return "br"; }

private:
    BrotliDecoderState* m_state;
    bool m_fed = false;
    bool m_finished = false;
};

// A coding the client cannot decode: its bytes are never the body.
class UnknownStage final : public CodingStage {
public:
    explicit UnknownStage(std::string coding) : m_coding(std::move(coding)) { }

    std::variant<Done, HttpError> decode(const std::uint8_t*, std::size_t size, std::uint8_t*, std::size_t) override
    {
        if (size == 0)
            return Done { 0, 0, true };
        return HttpError::message("the response body is in a coding the client cannot decode: " + m_coding);
    }
    bool finished() const override { return false; }
    std::optional<HttpError> end() const override { return std::nullopt; }
    const char* name() const override { return m_coding.c_str(); }

private:
    std::string m_coding;
};

void compact(Bytes& bytes, std::size_t& at)
{
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    at = 0;
}

} // namespace

std::unique_ptr<BodyDecoder> BodyDecoder::for_codings(const char* codings)
{
    if (!codings)
        return nullptr;
    std::vector<std::unique_ptr<CodingStage>> stages;
    std::string_view rest = codings;
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view c = zub_base::ascii::trim(rest.substr(0, comma));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        using zub_base::ascii::equals_ignoring_case;
        if (c.empty() || equals_ignoring_case(c, "identity"))
            continue;
        if (equals_ignoring_case(c, "gzip") || equals_ignoring_case(c, "x-gzip"))
            stages.push_back(std::make_unique<ZlibStage>(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
        else if (equals_ignoring_case(c, "deflate"))
            stages.push_back(std::make_unique<ZlibStage>(G_ZLIB_COMPRESSOR_FORMAT_ZLIB));
        else if (equals_ignoring_case(c, "br"))
            stages.push_back(std::make_unique<BrotliStage>());
        else
            stages.push_back(std::make_unique<UnknownStage>(std::string(c)));
    }
    if (stages.empty())
        return nullptr;
    // The coding applied last is the first to undo.
    std::reverse(stages.begin(), stages.end());
    return std::make_unique<BodyDecoder>(std::move(stages));
}

BodyDecoder::BodyDecoder(std::vector<std::unique_ptr<CodingStage>> stages)
    : m_stages(std::move(stages)), m_pending(m_stages.size()), m_past_end(m_stages.size(), 0)
{
}

BodyDecoder::~BodyDecoder() = default;

void BodyDecoder::give(const std::uint8_t* data, std::size_t size)
{
    Pending& wire = m_pending.front();
    compact(wire.bytes, wire.at);
    wire.bytes.insert(wire.bytes.end(), data, data + size);
    m_wants_input = false;
}

std::variant<Bytes, HttpError> BodyDecoder::step()
{
    Budget budget { WORK_PER_STEP };
    Bytes out(STEP);
    auto made = produce(m_stages.size() - 1, out.data(), out.size(), budget);
    if (auto* failure = std::get_if<HttpError>(&made))
        return std::move(*failure);
    std::size_t size = std::get<std::size_t>(made);
    // Room and work to spare: every coding waits for input, none holds output.
    m_wants_input = size < out.size() && budget.left > 0;
    out.resize(size);
    return out;
}

std::optional<HttpError> BodyDecoder::end() const
{
    for (const auto& stage : m_stages)
        if (auto early = stage->end())
            return early;
    return std::nullopt;
}

// Decodes into `out` through coding `stage`, asking the coding before it
// for more only when this one is stuck.
std::variant<std::size_t, HttpError> BodyDecoder::produce(std::size_t stage, std::uint8_t* out, std::size_t room,
                                                          Budget& budget)
{
    std::size_t done = 0;
    while (done < room && budget.left > 0) {
        CodingStage& coding = *m_stages[stage];
        if (coding.finished()) {
            if (auto failure = drain_past_end(stage, budget))
                return std::move(*failure);
            break;
        }
        Pending& in = m_pending[stage];
        auto decoded = coding.decode(in.bytes.data() + in.at, in.size(), out + done, room - done);
        if (auto* failure = std::get_if<HttpError>(&decoded))
            return std::move(*failure);
        const auto& taken = std::get<CodingStage::Done>(decoded);
        in.at += taken.consumed;
        done += taken.produced;
        budget.left -= std::min(budget.left, taken.consumed + taken.produced + 1);
        if (!taken.stuck)
            continue;
        auto more = refill(stage, budget);
        if (auto* failure = std::get_if<HttpError>(&more))
            return std::move(*failure);
        if (!std::get<bool>(more))
            break;
    }
    return done;
}

// Adds what the coding before `stage` decodes to what waits for it; false
// when nothing came (the first coding waits for the wire).
std::variant<bool, HttpError> BodyDecoder::refill(std::size_t stage, Budget& budget)
{
    if (stage == 0)
        return false;
    Pending& in = m_pending[stage];
    compact(in.bytes, in.at);
    // Zlib and brotli take whatever they are given: one stuck on this much is broken.
    if (in.bytes.size() >= STEP)
        return not_of(m_stages[stage]->name(), "no progress");
    std::size_t held = in.bytes.size();
    in.bytes.resize(held + STEP);
    auto made = produce(stage - 1, in.bytes.data() + held, STEP, budget);
    if (auto* failure = std::get_if<HttpError>(&made))
        return std::move(*failure);
    in.bytes.resize(held + std::get<std::size_t>(made));
    return std::get<std::size_t>(made) > 0;
}

// What comes after the end of a coding's stream is dropped; the codings
// before it are still decoded to their own ends, so that one cut short or
// false fails as before. What those give past the end is bounded.
std::optional<HttpError> BodyDecoder::drain_past_end(std::size_t stage, Budget& budget)
{
    Pending& in = m_pending[stage];
    // Off the wire it is the connection's to bound, as before.
    if (stage > 0)
        m_past_end[stage] += in.size();
    in.bytes.clear();
    in.at = 0;
    if (m_past_end[stage] > PAST_END_MOST)
        return not_of(m_stages[stage]->name(), "more follows the end of its stream");
    for (;;) {
        auto more = refill(stage, budget);
        if (auto* failure = std::get_if<HttpError>(&more))
            return std::move(*failure);
        if (!std::get<bool>(more) || budget.left == 0)
            return std::nullopt;
        m_past_end[stage] += in.size();
        in.bytes.clear();
        if (m_past_end[stage] > PAST_END_MOST)
            return not_of(m_stages[stage]->name(), "more follows the end of its stream");
    }
}

} // namespace zub_part_http::soup
