// Every text the page shows, in both languages: a translator edits this file
// alone. The Spanish follows doc/translating.md (usted, «volcado»), and says
// «archivo», as Windows and Chrome do.
"use strict";

const messages = {
  es: {
    title: "octovuelco: archivos a texto para $readmemh",
    intro:
      "Convierte cada archivo en NOMBRE.hex: la marca de dirección @00000000 y cada byte como " +
      "dos dígitos hexadecimales en mayúsculas y un espacio, el texto que Verilog carga con " +
      "$readmemh. Son los mismos bytes que escribe el comando octovuelco. Los archivos no salen " +
      "de este equipo: la página no se conecta a ninguna red.",
    drop: "Arrastre aquí uno o varios archivos, o elíjalos:",
    choose: "Elegir archivos",
    results: "Archivos",
    language: "English",
    languageName: "Cambiar la página a inglés",
    saveAs: "Guardar como…",
    saveAsName: (hex) => `Guardar como… ${hex}`,
    encoder: (kernel, asked) =>
      kernel === "simd128"
        ? "Codificador: WebAssembly SIMD128."
        : asked
          ? "Codificador: WebAssembly escalar (pedido con ?kernel=scalar)."
          : "Codificador: WebAssembly escalar (este navegador no tiene SIMD128).",
    noModule: (detail) =>
      `Este navegador no ha podido cargar el codificador de la página (${detail}), así que no ` +
      "convierte nada. Use el comando octovuelco, o abra la página en Chrome, Edge o Firefox.",
    browsers:
      "Probada en Chromium, Firefox y WebKit. Sin probar: Chrome, Edge y Safari. Para archivos " +
      "de cualquier tamaño, Chrome o Edge: «Guardar como…» escribe en el disco sin ocupar memoria.",
    version: (v) => `octovuelco ${v}`,
    size: (bytes) => formatSize(bytes, "es"),
    waiting: () => "En espera.",
    waitingSave: (hex) => `${hex} espera su turno: se guardará cuando terminen los anteriores.`,
    reading: (name) => `Convirtiendo ${name}…`,
    downloaded: (hex, size) => `${hex} (${size}) descargado.`,
    saved: (hex, size) => `${hex} (${size}) guardado.`,
    pickerFailed: (hex, detail) => `No se ha podido elegir dónde guardar ${hex} (${detail}).`,
    // What the drop target refuses, in its words.
    isHex: (name) => `${name} ya es un .hex y no se convierte de nuevo.`,
    device: (name) =>
      `${name} tiene un nombre que Windows reserva para un dispositivo (CON, PRN, AUX, NUL, ` +
      "COM1 a COM9, LPT1 a LPT9): cámbiele el nombre.",
    trimmed: (name) =>
      `${name} termina en punto o en espacio, y Windows lo guardaría con otro nombre: cámbielo.`,
    contested: (hex, names) =>
      `No se convierte: ${hex} sería el .hex de varios archivos a la vez (${names.join(", ")}). ` +
      "Elija solo el que quiera convertir, o cambie el nombre de los demás.",
    // A file that is no memory image: its name, then the objcopy line that
    // makes the image (the module writes it); a .hex of another tool also
    // has the name to give it first.
    elf: (name, line) =>
      `${name} es un programa ELF, no la imagen de una memoria, y no se convierte. Saque la ` +
      "imagen con el objcopy de su compilador (arm-none-eabi-objcopy, " +
      `riscv64-unknown-elf-objcopy...), en la carpeta del archivo, y convierta el .bin: ${line}`,
    intelHex: (name, line) =>
      `${name} es un archivo Intel HEX, no la imagen de una memoria, y no se convierte. Saque la ` +
      `imagen con objcopy, en la carpeta del archivo, y convierta el .bin: ${line}`,
    srecord: (name, line) =>
      `${name} es un archivo S-record de Motorola, no la imagen de una memoria, y no se ` +
      `convierte. Saque la imagen con objcopy, en la carpeta del archivo, y convierta el .bin: ${line}`,
    hexIsElf: (name, rename, line) =>
      `${name} es un programa ELF, no un volcado de octovuelco ni la imagen de una memoria, y no ` +
      `se convierte. Cámbiele el nombre a ${rename}, saque la imagen con el objcopy de su ` +
      "compilador (arm-none-eabi-objcopy, riscv64-unknown-elf-objcopy...), en la carpeta del " +
      `archivo, y convierta el .bin: ${line}`,
    hexIsIntelHex: (name, rename, line) =>
      `${name} es un archivo Intel HEX, no un volcado de octovuelco ni la imagen de una memoria, ` +
      `y no se convierte. Cámbiele el nombre a ${rename}, saque la imagen con objcopy, en la ` +
      `carpeta del archivo, y convierta el .bin: ${line}`,
    hexIsSrecord: (name, rename, line) =>
      `${name} es un archivo S-record de Motorola, no un volcado de octovuelco ni la imagen de ` +
      `una memoria, y no se convierte. Cámbiele el nombre a ${rename}, saque la imagen con ` +
      `objcopy, en la carpeta del archivo, y convierta el .bin: ${line}`,
    namesTaken: (name) =>
      `${name} no es la imagen de una memoria y no se convierte. Saque la imagen con objcopy; en ` +
      "su carpeta ya existen todos los nombres que se le propondrían.",
    nameTooLong: (name) => `El nombre de ${name} es demasiado largo.`,
    tooMany: (count, most) =>
      `No se convierte ninguno de los ${count} archivos: elija como mucho ${most} a la vez.`,
    dump: (name) => `${name} ya es un volcado de octovuelco y no se convierte de nuevo.`,
    // What became of a conversion.
    readFailed: (name, detail) =>
      `No se ha podido leer ${name} (¿se ha borrado, o ha cambiado después de elegirlo?: ` +
      `${detail}). No se ha guardado nada: vuelva a elegirlo.`,
    changed: (name) =>
      `${name} ha cambiado mientras se leía: no se ofrece un texto que no es el de ningún ` +
      "archivo. Vuelva a elegirlo cuando ya no cambie.",
    writeFailed: (hex, detail) =>
      `No se ha podido escribir ${hex} (¿disco lleno o sin permiso?: ${detail}). No se ha ` +
      "guardado nada.",
    unexpected: (hex, detail) =>
      `La conversión de ${hex} se ha detenido por un error inesperado de la página (${detail}). ` +
      "No se ha guardado nada. Use el comando octovuelco, y cuéntenos el error.",
    lost: (hex, engine) =>
      `El texto de ${hex} no ha quedado entero en la memoria de ${engine}: no se ofrece. ` +
      "Use «Guardar como…» en Chrome o en Edge, o el comando octovuelco.",
    tooLarge: (name, text, limit, engine, holds) =>
      `${name} daría ${text} de texto, más de lo que ${engine} puede guardar en una descarga ` +
      `(${limit}: ${holds}). No se ha convertido. Use «Guardar como…», que escribe en el disco ` +
      "sin ese límite.",
    tooLargeNoSave: (name, text, limit, engine, holds) =>
      `${name} daría ${text} de texto, más de lo que ${engine} puede guardar en una descarga ` +
      `(${limit}: ${holds}). No se ha convertido. Ábralo en Chrome o en Edge, que escriben en ` +
      "el disco sin ese límite, o use el comando octovuelco.",
    holds: {
      store: "lo que guarda su almacén de datos",
      memory: "guarda el texto en memoria",
      untested: "lo más que guarda el navegador más limitado que se ha probado",
    },
    status: ({ busy, waiting, ok, failed }) =>
      busy !== null
        ? `Convirtiendo ${busy}…` + (waiting > 0 ? ` (${waiting} en espera)` : "")
        : waiting > 0
          ? `${waiting} en espera.`
          : failed === 0
            ? `Terminado: ${ok} ${ok === 1 ? "archivo" : "archivos"}.`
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
    encoder: (kernel, asked) =>
      kernel === "simd128"
        ? "Encoder: WebAssembly SIMD128."
        : asked
          ? "Encoder: scalar WebAssembly (asked for by ?kernel=scalar)."
          : "Encoder: scalar WebAssembly (this browser lacks SIMD128).",
    noModule: (detail) =>
      `This browser could not load the page's encoder (${detail}), so it converts nothing. ` +
      "Use the octovuelco command, or open the page in Chrome, Edge or Firefox.",
    browsers:
      "Tested in Chromium, Firefox and WebKit. Untested: Chrome, Edge and Safari. For files of " +
      "any size, Chrome or Edge: “Save as…” writes to the disk without holding the text in memory.",
    version: (v) => `octovuelco ${v}`,
    size: (bytes) => formatSize(bytes, "en"),
    waiting: () => "Waiting.",
    waitingSave: (hex) => `${hex} waits its turn: it is saved once the files before it are done.`,
    reading: (name) => `Converting ${name}…`,
    downloaded: (hex, size) => `${hex} (${size}) downloaded.`,
    saved: (hex, size) => `${hex} (${size}) saved.`,
    pickerFailed: (hex, detail) => `Could not choose where to save ${hex} (${detail}).`,
    isHex: (name) => `${name} is a .hex already and is not converted again.`,
    device: (name) =>
      `${name} has a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, ` +
      "LPT1 to LPT9): rename it.",
    trimmed: (name) =>
      `${name} ends in a dot or a space, and Windows would save it under another name: rename it.`,
    contested: (hex, names) =>
      `Not converted: ${hex} would be the .hex of several files at once (${names.join(", ")}). ` +
      "Choose only the one you want converted, or rename the others.",
    elf: (name, line) =>
      `${name} is an ELF program, not a memory image, and is not converted. Extract the image ` +
      "with your compiler's objcopy (arm-none-eabi-objcopy, riscv64-unknown-elf-objcopy...), in " +
      `the file's folder, and convert the .bin: ${line}`,
    intelHex: (name, line) =>
      `${name} is an Intel HEX file, not a memory image, and is not converted. Extract the image ` +
      `with objcopy, in the file's folder, and convert the .bin: ${line}`,
    srecord: (name, line) =>
      `${name} is a Motorola S-record file, not a memory image, and is not converted. Extract ` +
      `the image with objcopy, in the file's folder, and convert the .bin: ${line}`,
    hexIsElf: (name, rename, line) =>
      `${name} is an ELF program, not an octovuelco dump nor a memory image, and is not ` +
      `converted. Rename it ${rename}, extract the image with your compiler's objcopy ` +
      "(arm-none-eabi-objcopy, riscv64-unknown-elf-objcopy...), in the file's folder, and " +
      `convert the .bin: ${line}`,
    hexIsIntelHex: (name, rename, line) =>
      `${name} is an Intel HEX file, not an octovuelco dump nor a memory image, and is not ` +
      `converted. Rename it ${rename}, extract the image with objcopy, in the file's folder, and ` +
      `convert the .bin: ${line}`,
    hexIsSrecord: (name, rename, line) =>
      `${name} is a Motorola S-record file, not an octovuelco dump nor a memory image, and is ` +
      `not converted. Rename it ${rename}, extract the image with objcopy, in the file's folder, ` +
      `and convert the .bin: ${line}`,
    namesTaken: (name) =>
      `${name} is not a memory image and is not converted. Extract the image with objcopy; every ` +
      "name it would be given exists in its folder already.",
    nameTooLong: (name) => `The name of ${name} is too long.`,
    tooMany: (count, most) => `None of the ${count} files is converted: choose ${most} at most at once.`,
    dump: (name) => `${name} is an octovuelco dump already and is not converted again.`,
    readFailed: (name, detail) =>
      `Could not read ${name} (was it deleted, or changed since it was chosen?: ${detail}). ` +
      "Nothing was saved: choose it again.",
    changed: (name) =>
      `${name} changed while it was read: a text that is no file's text is not offered. ` +
      "Choose it again once it no longer changes.",
    writeFailed: (hex, detail) =>
      `Could not write ${hex} (disk full, or no permission?: ${detail}). Nothing was saved.`,
    unexpected: (hex, detail) =>
      `The conversion of ${hex} stopped on an error of the page's own (${detail}). Nothing was ` +
      "saved. Use the octovuelco command, and tell us of the error.",
    lost: (hex, engine) =>
      `The text of ${hex} did not stay whole in ${engine}'s memory: it is not offered. ` +
      "Use “Save as…” in Chrome or Edge, or the octovuelco command.",
    tooLarge: (name, text, limit, engine, holds) =>
      `${name} would give ${text} of text, more than ${engine} can keep for a download ` +
      `(${limit}: ${holds}). It was not converted. Use “Save as…”, which writes to the disk ` +
      "without that limit.",
    tooLargeNoSave: (name, text, limit, engine, holds) =>
      `${name} would give ${text} of text, more than ${engine} can keep for a download ` +
      `(${limit}: ${holds}). It was not converted. Open it in Chrome or Edge, which write to ` +
      "the disk without that limit, or use the octovuelco command.",
    holds: {
      store: "what its store of data holds",
      memory: "it keeps the text in memory",
      untested: "the most that the most limited of the browsers tested keeps",
    },
    status: ({ busy, waiting, ok, failed }) =>
      busy !== null
        ? `Converting ${busy}…` + (waiting > 0 ? ` (${waiting} waiting)` : "")
        : waiting > 0
          ? `${waiting} waiting.`
          : failed === 0
            ? `Done: ${ok} ${ok === 1 ? "file" : "files"}.`
            : `Done: ${ok} fine, ${failed} failed.`,
  },
};

// Sizes as people read them: bytes below 1 KiB, else KiB, MiB or GiB.
function formatSize(bytes, language) {
  const units = ["KiB", "MiB", "GiB", "TiB"];
  const locale = language === "es" ? "es-ES" : "en-US";
  if (bytes < 1024) return `${bytes.toLocaleString(locale)} bytes`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toLocaleString(locale, { maximumFractionDigits: 1 })} ${units[unit]}`;
}

// Two sizes that must read as different (a text, and the limit it passes):
// in bytes when rounding would make them look the same.
function formatSizes(a, b, language) {
  const [x, y] = [formatSize(a, language), formatSize(b, language)];
  if (x !== y) return [x, y];
  const locale = language === "es" ? "es-ES" : "en-US";
  return [`${a.toLocaleString(locale)} bytes`, `${b.toLocaleString(locale)} bytes`];
}
