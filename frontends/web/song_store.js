// The songs a player made or chose on the page, kept in the browser's lasting
// storage (IndexedDB) apart from the game's data folder: the list (name,
// title, length) is read at every visit, a song's bytes only when it plays.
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

  return {
    // The kept songs, the newest first: [{name, title, seconds, kept}].
    list: function () {
      return open().then(function (db) {
        const transaction = db.transaction(kList, 'readonly');
        return done(transaction, transaction.objectStore(kList).getAll());
      }).then(function (songs) {
        return songs.sort(function (a, b) { return b.kept - a.kept; });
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
        transaction.objectStore(kList).put({ name: song.name, title: song.title, seconds: song.seconds, kept: Date.now() });
        transaction.objectStore(kFiles).put(song.file, song.name);
        return done(transaction);
      });
    },
  };
})();
