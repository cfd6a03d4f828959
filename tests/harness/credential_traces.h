#pragma once

// Where a credential could be seen: the forms it may take, and the text that a
// console puts on the screen.

#include <string>
#include <vector>

// Base64 of the bytes, with its padding, as HTTP's basic authorization carries
// "user:token".
std::string Base64(const std::string& bytes);

// The forms in which a secret would show in a text: the secret itself, and the
// base64 of it wherever it stands in a longer text (for each of the three places
// it can take in base64's groups of three bytes, the part of the encoding that
// depends on the secret alone).
std::vector<std::string> TracesOf(const std::string& secret);

// The traces of the secret that the text holds, none when it holds none.
std::vector<std::string> TracesIn(const std::string& text, const std::string& secret);

// The runs of `length` characters of the secret that the text holds: a secret
// drawn with a character taken back, or in parts, still shows in its pieces.
std::vector<std::string> PiecesIn(const std::string& text, const std::string& secret, std::size_t length);

// The characters that a console's drawing puts on the screen, in the order drawn:
// its output without escape sequences and without control characters except the
// line feed. (A space that the console draws as a move of the cursor drops out.)
std::string DrawnCharacters(const std::string& consoleOutput);

// What the console drew after the text (as DrawnCharacters gives both) up to the
// end of that line: the answer to a question as the screen got it while it was
// typed. "<not drawn: ...>" when the text itself was not drawn.
std::string DrawnAfterOnItsLine(const std::string& consoleOutput, const std::string& text);
