// The page's services to the game's side (declared in page_library.h). The
// object they call lives in game_worker.js, in the game's worker.
mergeInto(LibraryManager.library, {
  page_wait__deps: ['$Asyncify'],
  page_wait__sig: 'vdi',
  page_wait: function(milliseconds, exact) {
    return Asyncify.handleSleep(function(wakeUp) { quibboPage.wait(milliseconds, exact !== 0, wakeUp); });
  },
  page_present__sig: 'vi',
  page_present: function(rgba) { quibboPage.present(rgba); },
  page_flipped__sig: 'vi',
  page_flipped: function(flips) { quibboPage.flipped(flips); },
  page_audio_play__sig: 'vii',
  page_audio_play: function(samples, frames) {
    quibboPage.audioPlay(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2));
  },
  page_persist__sig: 'v',
  page_persist: function() { quibboPage.persist(); },
  page_powered_off__sig: 'vi',
  page_powered_off: function(status) { quibboPage.poweredOff(status); },
  page_message__sig: 'vi',
  page_message: function(text) { quibboPage.message(UTF8ToString(text)); },
  page_state_saved__sig: 'viii',
  page_state_saved: function(state, size, error) {
    quibboPage.stateSaved(state ? HEAPU8.slice(state, state + size) : null, UTF8ToString(error));
  },
  page_state_loaded__sig: 'vii',
  page_state_loaded: function(loaded, error) { quibboPage.stateLoaded(loaded !== 0, UTF8ToString(error)); },
  page_song_taken__sig: 'viiiiiii',
  page_song_taken: function(file, size, name, title, artist, seconds, error) {
    quibboPage.songTaken(file ? HEAPU8.slice(file, file + size) : null, UTF8ToString(name), UTF8ToString(title),
                         UTF8ToString(artist), seconds, UTF8ToString(error));
  },
  page_song_playing__sig: 'vii',
  page_song_playing: function(title, artist) { quibboPage.songPlaying(UTF8ToString(title), UTF8ToString(artist)); },
  page_wall_clock_ms__sig: 'd',
  page_wall_clock_ms: function() { return Date.now(); },
});
