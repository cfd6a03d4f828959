/*
 * Builds the forms under which a secret could leak (plain, or base64 at each byte alignment) and
 * searches captured text for them or for runs of its characters; it also strips a console's VT
 * output down to the characters drawn, so a test can read what showed after a prompt. TracesIn
 * rests on TracesOf, which rests on Base64; DrawnAfterOnItsLine passes both its inputs through
 * DrawnCharacters so the search compares like with like.
 */
#include "credential_traces.h"

std::string Base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // count is the number of bytes left in this group, 1 to 3; the missing bytes are shifted
        // in as zeros.
        const std::size_t count = bytes.size() - i < 3 ? bytes.size() - i : 3;
        unsigned int group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            group = (group << 8) | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            // A group of count bytes gives count+1 digits, then '=' for the rest: "ab" (count 2)
            // gives three digits and one '='.
            text += j <= count ? kDigits[(group >> (18 - 6 * j)) & 0x3F] : '=';
        }
    }
    return text;
}

std::vector<std::string> TracesOf(const std::string& secret)
{
    std::vector<std::string> traces{secret};
    for (std::size_t offset = 0; offset < 3 && offset < secret.size(); ++offset) {
        // The largest multiple of three after offset, so the encoding needs no padding: an 8-byte
        // secret at offset 1 gives (8-1)/3*3 = 6, encoding bytes 1 to 6.
        const std::size_t whole = (secret.size() - offset) / 3 * 3;
        if (whole > 0) {
            const std::string encoded = Base64(secret.substr(offset, whole));
            traces.push_back(encoded);
        }
    }
    return traces;
}

std::vector<std::string> TracesIn(const std::string& text, const std::string& secret)
{
    std::vector<std::string> found;
    for (const std::string& trace : TracesOf(secret)) {
        if (text.find(trace) != std::string::npos) {
            found.push_back(trace);
        }
    }
    return found;
}

std::vector<std::string> PiecesIn(const std::string& text, const std::string& secret, std::size_t length)
{
    std::vector<std::string> found;
    // When length exceeds the secret's size, the loop never runs and nothing is found.
    for (std::size_t start = 0; start + length <= secret.size(); ++start) {
        const std::string piece = secret.substr(start, length);
        if (text.find(piece) != std::string::npos) {
            found.push_back(piece);
        }
    }
    return found;
}

std::string DrawnCharacters(const std::string& consoleOutput)
{
    std::string drawn;
    std::size_t i = 0;
    while (i < consoleOutput.size()) {
        const unsigned char c = static_cast<unsigned char>(consoleOutput[i]);
        if (c == 0x1B && i + 1 < consoleOutput.size() && consoleOutput[i + 1] == '[') {
            // Control sequence: parameters and intermediates, then one final byte.
            i += 2;
            // The final byte lies in 0x40..0x7E; everything else is skipped, and the step after
            // the loop passes over the final byte.
            while (i < consoleOutput.size() && (static_cast<unsigned char>(consoleOutput[i]) < 0x40 ||
                                                static_cast<unsigned char>(consoleOutput[i]) > 0x7E)) {
                ++i;
            }
            ++i;
        } else if (c == 0x1B && i + 1 < consoleOutput.size() && consoleOutput[i + 1] == ']') {
            // Operating system command (the window title): up to BEL or ESC \.
            i += 2;
            while (i < consoleOutput.size() && consoleOutput[i] != '\x07' && consoleOutput[i] != '\x1B') {
                ++i;
            }
            i += i < consoleOutput.size() && consoleOutput[i] == '\x1B' ? 2 : 1;
        } else if (c == 0x1B) {
            // Any other escape is taken as ESC plus one byte.
            i += 2;
        } else {
            // Carriage returns, backspaces and other control characters are dropped, so only
            // printable bytes and line feeds remain.
            if (c >= 0x20 || c == '\n') {
                drawn += static_cast<char>(c);
            }
            ++i;
        }
    }
    return drawn;
}

std::string DrawnAfterOnItsLine(const std::string& consoleOutput, const std::string& text)
{
    const std::string drawn = DrawnCharacters(consoleOutput);
    const std::string wanted = DrawnCharacters(text);
    const std::size_t found = drawn.find(wanted);
    if (found == std::string::npos) {
        return "<not drawn: " + wanted + ">";
    }
    const std::size_t start = found + wanted.size();
    // With no line feed after the text, find gives npos and substr takes the rest of the drawing.
    std::string after = drawn.substr(start, drawn.find('\n', start) - start);
    after.erase(after.find_last_not_of('\r') + 1);
    return after;
}
