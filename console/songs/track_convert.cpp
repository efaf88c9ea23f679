/*
 * Compresses interleaved 16-bit stereo into Ogg Vorbis bytes, through encoder functions looked up
 * by name at run time. encodeSongStream takes the filled function table, sets up the encoder's
 * states in order of dependence, writes three header packets and then feeds in the samples block
 * by block. Packets pass through the Ogg stream state, from which putPages appends pages to the
 * output. At the end the states are cleared in the reverse of their set-up order.
 */
#include "console/songs/track_convert.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

#include "console/session/loaded_library.h"
#include "console/songs/track_pcm.h"

namespace {

// The encoder's functions (libvorbisenc, and through it libvorbis and libogg).
struct VorbisEncoder {
  // The types come from the library's headers, so calls through the table are checked like direct
  // ones. The name strings in fill are not: each must match its field.
  decltype(&vorbis_info_init) info_init;
  decltype(&vorbis_info_clear) info_clear;
  decltype(&vorbis_encode_init_vbr) encode_init_vbr;
  decltype(&vorbis_comment_init) comment_init;
  decltype(&vorbis_comment_clear) comment_clear;
  decltype(&vorbis_analysis_init) analysis_init;
  decltype(&vorbis_block_init) block_init;
  decltype(&vorbis_block_clear) block_clear;
  decltype(&vorbis_dsp_clear) dsp_clear;
  decltype(&vorbis_analysis_headerout) analysis_headerout;
  decltype(&vorbis_analysis_buffer) analysis_buffer;
  decltype(&vorbis_analysis_wrote) analysis_wrote;
  decltype(&vorbis_analysis_blockout) analysis_blockout;
  decltype(&vorbis_analysis) analysis;
  decltype(&vorbis_bitrate_addblock) bitrate_addblock;
  decltype(&vorbis_bitrate_flushpacket) bitrate_flushpacket;
  decltype(&ogg_stream_init) stream_init;
  decltype(&ogg_stream_clear) stream_clear;
  decltype(&ogg_stream_packetin) stream_packetin;
  decltype(&ogg_stream_pageout) stream_pageout;
  decltype(&ogg_stream_flush) stream_flush;
};

// The && chain stops at the first failure, so nothing is looked up with a null handle. After false
// the table may be partly filled and must not be used.
bool fill(VorbisEncoder& e, std::string& error) {
  void* handle = openLibrary(QUIBBO_VORBISENC_LIBRARY, QUIBBO_VORBISENC_PACKAGE, error);
  auto find = [&](const char* name, auto& function) {
    return findFunction(handle, QUIBBO_VORBISENC_LIBRARY, name, function, error);
  };
  return handle && find("vorbis_info_init", e.info_init) && find("vorbis_info_clear", e.info_clear) &&
         find("vorbis_encode_init_vbr", e.encode_init_vbr) && find("vorbis_comment_init", e.comment_init) &&
         find("vorbis_comment_clear", e.comment_clear) && find("vorbis_analysis_init", e.analysis_init) &&
         find("vorbis_block_init", e.block_init) && find("vorbis_block_clear", e.block_clear) &&
         find("vorbis_dsp_clear", e.dsp_clear) && find("vorbis_analysis_headerout", e.analysis_headerout) &&
         find("vorbis_analysis_buffer", e.analysis_buffer) && find("vorbis_analysis_wrote", e.analysis_wrote) &&
         find("vorbis_analysis_blockout", e.analysis_blockout) && find("vorbis_analysis", e.analysis) &&
         find("vorbis_bitrate_addblock", e.bitrate_addblock) &&
         find("vorbis_bitrate_flushpacket", e.bitrate_flushpacket) && find("ogg_stream_init", e.stream_init) &&
         find("ogg_stream_clear", e.stream_clear) && find("ogg_stream_packetin", e.stream_packetin) &&
         find("ogg_stream_pageout", e.stream_pageout) && find("ogg_stream_flush", e.stream_flush);
}

LoadedLibrary<VorbisEncoder> encoderLibrary(fill);

constexpr float kQuality = 0.4f;     // about 128 kbit/s for stereo
constexpr int kSerial = 0x51534E47;  // "QSNG": the same stream for the same samples
constexpr size_t kFramesPerBlock = 4096;

// With flush, a page that is not yet full comes out too; otherwise libogg holds packets back until
// a page is due, and they wait in os for a later call.
void putPages(const VorbisEncoder& e, ogg_stream_state& os, std::vector<uint8_t>& out, bool flush) {
  ogg_page page;
  while (flush ? e.stream_flush(&os, &page) : e.stream_pageout(&os, &page)) {
    // The page only points into os's own memory, so its bytes are copied before the next call on
    // os.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
}

}  // namespace

bool encodeSongStream(const std::vector<int16_t>& stereo, std::vector<uint8_t>& stream, std::string& error) {
  const VorbisEncoder* loaded = encoderLibrary.get(error);
  if (!loaded) return false;
  const VorbisEncoder& e = *loaded;
  vorbis_info vi;
  e.info_init(&vi);
  if (e.encode_init_vbr(&vi, 2, kSongRate, kQuality) != 0) {
    // Only vi has been set up at this point, so it alone is cleared.
    e.info_clear(&vi);
    error = "the Vorbis encoder refuses 44,100 Hz stereo";
    return false;
  }
  vorbis_comment vc;
  e.comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  // vd keeps a pointer to vi, and vb one to vd: vi must outlive both.
  e.analysis_init(&vd, &vi);
  e.block_init(&vd, &vb);
  ogg_stream_state os;
  e.stream_init(&os, kSerial);
  ogg_packet header, comments, codebooks;
  e.analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  // A Vorbis decoder needs these three packets first and in this order.
  e.stream_packetin(&os, &header);
  e.stream_packetin(&os, &comments);
  e.stream_packetin(&os, &codebooks);
  stream.clear();
  putPages(e, os, stream, true);  // the audio starts on a page of its own

  // An odd last sample has no partner and is left out.
  size_t frames = stereo.size() / 2;
  for (size_t at = 0;; at += kFramesPerBlock) {
    // The inner min keeps the unsigned subtraction from wrapping once at has passed the end.
    // 10,000 frames give counts of 4096, 4096, 1808 and then 0; that last pass ends the stream.
    size_t count = std::min(kFramesPerBlock, frames - std::min(frames, at));
    if (count > 0) {
      float** buffer = e.analysis_buffer(&vd, static_cast<int>(count));
      for (size_t i = 0; i < count; ++i) {
        // Scales to the encoder's float range: -32768 becomes -1.0, and 32767 stays just below
        // 1.0.
        buffer[0][i] = static_cast<float>(stereo[2 * (at + i)]) / 32768.0f;
        buffer[1][i] = static_cast<float>(stereo[2 * (at + i) + 1]) / 32768.0f;
      }
    }
    e.analysis_wrote(&vd, static_cast<int>(count));  // 0: the end of the track
    // One write may complete no block or several, so the encoder is drained before it gets more
    // samples.
    while (e.analysis_blockout(&vd, &vb) == 1) {
      // No packet is taken here: the block goes through the bitrate calls, which hand the packets
      // out.
      e.analysis(&vb, nullptr);
      e.bitrate_addblock(&vb);
      ogg_packet packet;
      while (e.bitrate_flushpacket(&vd, &packet)) {
        e.stream_packetin(&os, &packet);
        putPages(e, os, stream, false);
      }
    }
    if (count == 0) break;
  }
  putPages(e, os, stream, true);
  e.stream_clear(&os);
  e.block_clear(&vb);
  e.dsp_clear(&vd);
  e.comment_clear(&vc);
  e.info_clear(&vi);
  return true;
}
