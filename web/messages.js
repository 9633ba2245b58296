// Every text the page shows, in both languages: a translator edits this file
// alone. The Spanish follows doc/translating.md (usted, «fichero», «volcado»).
"use strict";

const messages = {
  es: {
    title: "octovuelco: ficheros a texto para $readmemh",
    intro:
      "Convierte cada fichero en NOMBRE.hex: la marca de dirección @00000000 y cada byte como " +
      "dos dígitos hexadecimales en mayúsculas y un espacio, el texto que Verilog carga con " +
      "$readmemh. Son los mismos bytes que escribe el comando octovuelco. Los ficheros no salen " +
      "de este equipo: la página no se conecta a ninguna red.",
    drop: "Arrastre aquí uno o varios ficheros, o elíjalos:",
    choose: "Elegir ficheros",
    results: "Ficheros",
    language: "English",
    languageName: "Cambiar la página a inglés",
    saveAs: "Guardar como…",
    saveAsName: (hex) => `Guardar como… ${hex}`,
    encoder: (kernel) =>
      kernel === "simd128"
        ? "Codificador: WebAssembly SIMD128."
        : "Codificador: WebAssembly escalar (este navegador no tiene SIMD128).",
    browsers:
      "Probada en Chromium. Sin probar: Edge, Firefox y Safari. Para ficheros de cualquier " +
      "tamaño, Chrome o Edge: «Guardar como…» escribe en el disco sin ocupar memoria.",
    version: (v) => `octovuelco ${v}`,
    size: (bytes) => formatSize(bytes, "es"),
    reading: (name) => `Convirtiendo ${name}…`,
    downloaded: (hex, size) => `${hex} (${size}) descargado.`,
    saved: (hex, size) => `${hex} (${size}) guardado.`,
    cancelled: (hex) => `No se ha guardado ${hex}: se canceló la elección del fichero.`,
    isHex: (name) =>
      `${name} ya es un .hex y no se convierte de nuevo.`,
    readFailed: (name) =>
      `No se ha podido leer ${name} (¿se ha borrado o ha cambiado mientras se leía?). ` +
      "No se ha guardado nada: vuelva a elegirlo.",
    writeFailed: (hex) =>
      `No se ha podido escribir ${hex} (¿disco lleno o sin permiso?). No se ha guardado nada.`,
    tooLarge: (name, text, limit) =>
      `${name} daría ${text} de texto, más de lo que este navegador guarda en una descarga ` +
      `(${limit}). No se ha convertido. Use «Guardar como…», que escribe en el disco sin ` +
      "ese límite.",
    tooLargeNoSave: (name, text, limit) =>
      `${name} daría ${text} de texto, más de lo que este navegador guarda en una descarga ` +
      `(${limit}). No se ha convertido. Ábralo en Chrome o en Edge, que escriben en el disco ` +
      "sin ese límite, o use el comando octovuelco.",
    incomplete: (hex) =>
      `El texto de ${hex} no ha quedado entero en la memoria del navegador: no se ofrece. ` +
      "Use «Guardar como…» en Chrome o en Edge, o el comando octovuelco.",
    done: (ok, failed) =>
      failed === 0
        ? `Terminado: ${ok} ${ok === 1 ? "fichero" : "ficheros"}.`
        : `Terminado: ${ok} bien, ${failed} con error.`,
  },
  en: {
    title: "octovuelco: files to text for $readmemh",
    intro:
      "Turns each file into NAME.hex: the address marker @00000000, then every byte as two " +
      "upper-case hexadecimal digits and a space, the text that Verilog loads with $readmemh. " +
      "These are the bytes the octovuelco command writes. Your files stay on this computer: " +
      "the page connects to no network.",
    drop: "Drop one or more files here, or choose them:",
    choose: "Choose files",
    results: "Files",
    language: "Español",
    languageName: "Show the page in Spanish",
    saveAs: "Save as…",
    saveAsName: (hex) => `Save as… ${hex}`,
    encoder: (kernel) =>
      kernel === "simd128"
        ? "Encoder: WebAssembly SIMD128."
        : "Encoder: scalar WebAssembly (this browser lacks SIMD128).",
    browsers:
      "Tested in Chromium. Untested: Edge, Firefox and Safari. For files of any size, Chrome " +
      "or Edge: “Save as…” writes to the disk without holding the text in memory.",
    version: (v) => `octovuelco ${v}`,
    size: (bytes) => formatSize(bytes, "en"),
    reading: (name) => `Converting ${name}…`,
    downloaded: (hex, size) => `${hex} (${size}) downloaded.`,
    saved: (hex, size) => `${hex} (${size}) saved.`,
    cancelled: (hex) => `${hex} not saved: the choice of file was cancelled.`,
    isHex: (name) => `${name} is a .hex already and is not converted again.`,
    readFailed: (name) =>
      `Could not read ${name} (was it deleted, or changed while it was read?). ` +
      "Nothing was saved: choose it again.",
    writeFailed: (hex) =>
      `Could not write ${hex} (disk full, or no permission?). Nothing was saved.`,
    tooLarge: (name, text, limit) =>
      `${name} would give ${text} of text, more than this browser keeps for a download ` +
      `(${limit}). It was not converted. Use “Save as…”, which writes to the disk without ` +
      "that limit.",
    tooLargeNoSave: (name, text, limit) =>
      `${name} would give ${text} of text, more than this browser keeps for a download ` +
      `(${limit}). It was not converted. Open it in Chrome or Edge, which write to the disk ` +
      "without that limit, or use the octovuelco command.",
    incomplete: (hex) =>
      `The text of ${hex} did not stay whole in the browser's memory: it is not offered. ` +
      "Use “Save as…” in Chrome or Edge, or the octovuelco command.",
    done: (ok, failed) =>
      failed === 0
        ? `Done: ${ok} ${ok === 1 ? "file" : "files"}.`
        : `Done: ${ok} fine, ${failed} failed.`,
  },
};

// Sizes as people read them: bytes below 1 KiB, else KiB, MiB or GiB.
function formatSize(bytes, language) {
  const units = ["KiB", "MiB", "GiB", "TiB"];
  if (bytes < 1024) return `${bytes} bytes`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const locale = language === "es" ? "es-ES" : "en-US";
  return `${value.toLocaleString(locale, { maximumFractionDigits: 1 })} ${units[unit]}`;
}
