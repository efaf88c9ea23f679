// The songs a player made or chose on the page, kept in the browser's lasting
// storage (IndexedDB) apart from the game's data folder: the list (name,
// title, artist, length, when kept and when last played) is read at every visit, a song's bytes only when it plays.
// A song is named by the SHA-256 of its file, in hexadecimal.
const quibboSongStore = (function () {
  const kDatabase = 'quibbo-songs';
  const kList = 'list', kFiles = 'files';

  let opened = null;
  function open() {
    if (!opened) {
      opened = new Promise(function (resolve, reject) {
        if (typeof indexedDB === 'undefined' || !indexedDB) { reject(new Error('no IndexedDB')); return; }
        const request = indexedDB.open(kDatabase, 1);
        request.onupgradeneeded = function () {
          request.result.createObjectStore(kList, { keyPath: 'name' });
          request.result.createObjectStore(kFiles);
        };
        request.onsuccess = function () { resolve(request.result); };
        request.onerror = function () { reject(request.error); };
      });
      opened.catch(function () { opened = null; });
    }
    return opened;
  }
  function done(transaction, result) {
    return new Promise(function (resolve, reject) {
      transaction.oncomplete = function () { resolve(result && result.result); };
      transaction.onerror = transaction.onabort = function () {
        reject(transaction.error || new Error('the transaction was aborted'));
      };
    });
  }

  function change(name, edit) {
    return open().then(function (db) {
      const transaction = db.transaction(kList, 'readwrite');
      const list = transaction.objectStore(kList);
      const request = list.get(name);
      request.onsuccess = function () {
        try { if (request.result) list.put(edit(request.result)); } catch (e) { transaction.abort(); }
      };
      return done(transaction);
    });
  }

  return {
    // The kept songs, the last played (or kept) first:
    // [{name, title, artist, seconds, kept, played}].
    list: function () {
      return open().then(function (db) {
        const transaction = db.transaction(kList, 'readonly');
        return done(transaction, transaction.objectStore(kList).getAll());
      }).then(function (songs) {
        const last = function (song) { return Math.max(song.kept || 0, song.played || 0); };
        return songs.sort(function (a, b) { return last(b) - last(a) || (a.name < b.name ? -1 : 1); });
      });
    },
    // A kept song's file (a Uint8Array), or null.
    read: function (name) {
      return open().then(function (db) {
        const transaction = db.transaction(kFiles, 'readonly');
        return done(transaction, transaction.objectStore(kFiles).get(name));
      }).then(function (file) { return file ? new Uint8Array(file) : null; });
    },
    // Keeps a song (its list entry and its file together, or neither); a
    // full storage rejects.
    keep: function (song) {
      return open().then(function (db) {
        const transaction = db.transaction([kList, kFiles], 'readwrite');
        const now = Date.now();
        transaction.objectStore(kList).put({ name: song.name, title: song.title, artist: song.artist || '',
                                             seconds: song.seconds, kept: now, played: now });
        transaction.objectStore(kFiles).put(song.file, song.name);
        return done(transaction);
      });
    },
    // A kept song played now: first in the list from then on.
    played: function (name) {
      return change(name, function (song) { song.played = Date.now(); return song; });
    },
    // Forgets a song: its list entry and its file together.
    forget: function (name) {
      return open().then(function (db) {
        const transaction = db.transaction([kList, kFiles], 'readwrite');
        transaction.objectStore(kList).delete(name);
        transaction.objectStore(kFiles).delete(name);
        return done(transaction);
      });
    },
  };
})();
