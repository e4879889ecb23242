// Writes the seed corpora of the fuzz targets from datagrams the sender library really sends:
//   fuzz_make_corpus <corpus folder>   (fills <folder>/animation_datagram, config_reply and
//                                       sender_request)
// The library runs over the recording platform, so nothing goes onto the network.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "ktni/ktni_api.h"
#include "ktni/ktni_wire.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void AppendDatagram(Bytes& out, const Bytes& d, bool one_byte_length) {
  if (one_byte_length) {
    out.push_back(static_cast<std::uint8_t>(d.size()));
  } else {
    out.push_back(static_cast<std::uint8_t>(d.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(d.size() >> 8));
  }
  out.insert(out.end(), d.begin(), d.end());
}

Bytes Request(std::uint32_t id) {
  return Bytes{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
               static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
}

struct Shape {
  int bodies;
  int instruments;
  int first_type;
  int anim_out;
  int ctrl_out;
};

// Sets the library up for the shape; false when it refuses.
bool SetUp(const Shape& shape, std::string& bodies, std::string& names, std::string& units,
           std::vector<int>& types) {
  ktni_test::ResetFake();
  bodies.clear();
  names.clear();
  units.clear();
  types.clear();
  for (int i = 0; i < shape.bodies; ++i) bodies += (i ? "|Body" : "Body") + std::to_string(i);
  for (int k = 0; k < shape.instruments; ++k) {
    names += (k ? "|S" : "S") + std::to_string(k);
    units += (k ? "|" : "") + std::string(k % 2 ? "m/s" : "");
    types.push_back(shape.first_type + k);
  }
  static const int kNoTypes[1] = {1};
  KTNISetupParameters p{};
  p.bodyNames = bodies.c_str();
  p.numBodies = shape.bodies;
  p.ctrlOutBufferSize = shape.ctrl_out;
  p.ctrlInBufferSize = 64;
  p.ctrlSendPort = 50003;
  p.ctrlReceivePort = 50002;
  p.instrumentNames = names.c_str();
  p.instrumentUnits = units.c_str();
  p.numInstruments = shape.instruments;
  p.instrumentTypes = types.empty() ? kNoTypes : types.data();
  p.animationPort = 50001;
  p.animationOutBufferSize = shape.anim_out;
  p.remoteIp = "127.0.0.1";
  p.localIp = "127.0.0.1";
  p.trackSafe = 1;
  return KTNISetup(&p) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_corpus <corpus folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  for (const char* sub : {"", "/animation_datagram", "/config_reply", "/sender_request"}) {
    ::mkdir((root + sub).c_str(), 0755);
  }
  // Shapes the animation reader's first two input bytes can express: 1..4 bodies, up to 7
  // instruments of consecutive wire types. The smallest control-out sizes still fit the longest
  // name ("Body0": 36-byte header, 5 bytes, 0x00 and one spare byte), so every shape writes a
  // configuration reply, cut into many datagrams.
  const Shape shapes[] = {
      {1, 0, 1, 1472, 1472}, {2, 3, 1, 1472, 1472}, {4, 7, 5, 1472, 1472}, {3, 5, 9, 1472, 1472},
      {4, 7, 1, 100, 64},    {2, 2, 11, 60, 44},    {1, 7, 6, 40, 42},     {4, 0, 1, 80, 64},
  };
  int index = 0;
  for (const Shape& shape : shapes) {
    std::string bodies, names, units;
    std::vector<int> types;
    if (!SetUp(shape, bodies, names, units, types)) {
      std::fprintf(stderr, "setup refused for shape %d\n", index);
      return 1;
    }
    // A configuration request, then three frames with instrument values.
    ktni_test::Fake().pendingRequests.push_back(Request(KTNI_REQUEST_CONFIG_DATA));
    std::vector<float> poses(static_cast<std::size_t>(shape.bodies) * 12);
    for (int frame = 1; frame <= 4; ++frame) {
      for (std::size_t i = 0; i < poses.size(); ++i) poses[i] = frame + 0.125f * static_cast<float>(i);
      for (int k = 0; k < shape.instruments; ++k) {
        const std::uint64_t value = 0x0102030405060708ull * static_cast<std::uint64_t>(frame + k);
        KTNISetInstrumentData(&value, types[static_cast<std::size_t>(k)],
                              ("S" + std::to_string(k)).c_str());
      }
      KTNISendAnimationData(poses.data(), static_cast<int>(poses.size()), frame, 10.0 + frame * 0.01,
                            10.0);
    }
    // Animation datagrams: byte 0 selects version 4 and the body count, byte 1 the instruments.
    Bytes animation{static_cast<std::uint8_t>(3 | ((shape.bodies - 1) << 2)),
                    static_cast<std::uint8_t>(shape.instruments | (shape.first_type << 3))};
    for (const Bytes& d : ktni_test::Fake().animation) AppendDatagram(animation, d, false);
    Write(root + "/animation_datagram/sender_" + std::to_string(index), animation);
    Bytes config;
    for (const auto& d : ktni_test::Fake().ctrl) AppendDatagram(config, d.data, false);
    Write(root + "/config_reply/sender_" + std::to_string(index), config);
    KTNIClose();
    ++index;
  }
  // Requests: every id alone and in sequences, with both setup selectors.
  const std::vector<std::vector<std::uint32_t>> sequences = {
      {KTNI_REQUEST_CONFIG_DATA},
      {KTNI_REQUEST_START_ANIMATION},
      {KTNI_REQUEST_STOP_ANIMATION},
      {KTNI_REQUEST_CONFIG_DATA, KTNI_REQUEST_START_ANIMATION, KTNI_REQUEST_STOP_ANIMATION},
      {0x10003, 0x20200, 0},
  };
  index = 0;
  for (std::uint8_t shape : {0x00, 0x1A, 0x4F, 0x9C}) {
    for (const auto& sequence : sequences) {
      Bytes input{shape};
      for (std::uint32_t id : sequence) AppendDatagram(input, Request(id), true);
      Write(root + "/sender_request/request_" + std::to_string(index++), input);
    }
  }
  std::printf("corpora written to %s\n", root.c_str());
  return 0;
}
