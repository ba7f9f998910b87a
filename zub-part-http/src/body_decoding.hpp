#pragma once

// The content codings of a response body, decoded strictly in place of
// libsoup's decoder, which passes a body that is not of its coding through
// as it is and takes a stream that stops short of its own end for a whole
// one. Decoding goes in bounded steps: each coding is asked only for what
// the one after it (or the reader) can take, so what the decoder holds stays
// bounded however far a body inflates, through any number of codings.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <zub_part_http/error.hpp>
#include <zub_part_http/response.hpp>

namespace zub_part_http::soup {

class CodingStage;

class BodyDecoder {
public:
    // The most one step hands on, and the most each coding holds for the next.
    static constexpr std::size_t STEP = 65536;

    // None for a body that is not encoded. `codings`: its Content-Encoding.
    static std::unique_ptr<BodyDecoder> for_codings(const char* codings);

    explicit BodyDecoder(std::vector<std::unique_ptr<CodingStage>> stages);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    // Whether it needs the next bytes off the wire to go on.
    bool wants_input() const { return m_wants_input; }
    // The next bytes off the wire, given once it wants them.
    void give(const std::uint8_t* data, std::size_t size);
    // At most STEP bytes of the body, decoded from what it holds; fewer, or
    // none, when it wants input or has worked a step's worth without output.
    std::variant<Bytes, HttpError> step();
    // Why the body stopped short of the end of a coding, once the wire has ended.
    std::optional<HttpError> end() const;

private:
    // What waits for one coding: bytes off the wire for the first, else what
    // the coding before it decoded.
    struct Pending {
        Bytes bytes;
        std::size_t at = 0;
        std::size_t size() const { return bytes.size() - at; }
    };
    // Bytes of decoding left in the current step.
    struct Budget {
        std::size_t left;
    };

    std::variant<std::size_t, HttpError> produce(std::size_t stage, std::uint8_t* out, std::size_t room,
                                                 Budget& budget);
    std::variant<bool, HttpError> refill(std::size_t stage, Budget& budget);
    std::optional<HttpError> drain_past_end(std::size_t stage, Budget& budget);

    std::vector<std::unique_ptr<CodingStage>> m_stages;
    std::vector<Pending> m_pending; // one a coding
    std::vector<std::size_t> m_past_end; // bytes that came after a coding's end, one a coding
    bool m_wants_input = true;
};

} // namespace zub_part_http::soup
