#pragma once
// Verification of minisign signatures (Ed25519, prehashed with BLAKE2b-512 or not), against a
// public key given as its .pub file text or that text in base64, as the build setting holds it.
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
  bool prehashed = true;  // "ED": the signed message is BLAKE2b-512 of the file
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the .pub file text, its base64 form, or the bare key line.
Result<MinisignKey> parse_public_key(const std::string& text);
// Accepts the .minisig file text or its base64 form.
Result<MinisignSignature> parse_signature(const std::string& text);

// Checks the signature of the file and of the trusted comment; any mismatch is an error.
Status verify_file(const MinisignKey& key, const MinisignSignature& sig, const std::filesystem::path& file);

// Standard base64 with padding; whitespace is ignored, anything else fails.
Result<std::string> base64_decode(const std::string& text);

}  // namespace toravel::update
