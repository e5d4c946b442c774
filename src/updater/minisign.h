#pragma once
// Verification of minisign signatures against a public key given as its .pub file text or that
// text in base64, as the build setting holds it. Only prehashed signatures ("ED": Ed25519 over the
// BLAKE2b-512 of the file) are accepted, so a package is hashed as it is read and never held in
// memory whole before it is checked. The trusted comment names what was signed (see
// SignedRelease); the global signature binds it to the file's signature.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace toravel::update {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the .pub file text, its base64 form, or the bare key line.
Result<MinisignKey> parse_public_key(const std::string& text);
// Accepts the .minisig file text or its base64 form; a legacy (not prehashed) signature is refused.
Result<MinisignSignature> parse_signature(const std::string& text);

// Checks that the trusted comment was signed with `key`. Needs no file: whoever cannot sign
// cannot change what the comment says.
Status verify_trusted_comment(const MinisignKey& key, const MinisignSignature& sig);

// Checks the signature of the file and of the trusted comment; any mismatch is an error.
Status verify_file(const MinisignKey& key, const MinisignSignature& sig, const std::filesystem::path& file);

// What a release signature vouches for, read from its trusted comment: whitespace-separated
// `name:value` fields, among them exactly one `version:` and one `platform:`, e.g.
// "timestamp:1765850000\tfile:toravel-6.3.0-linux-x86_64.tar.gz\tversion:6.3.0\tplatform:linux-x86_64".
struct SignedRelease {
  std::string version;
  std::string platform;
};
Result<SignedRelease> signed_release(const MinisignSignature& sig);

// Standard base64 with padding; whitespace is ignored, anything else fails.
Result<std::string> base64_decode(const std::string& text);

}  // namespace toravel::update
