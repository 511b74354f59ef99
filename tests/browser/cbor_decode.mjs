// A small CBOR decoder for checking the plug-in's messages from the test
// side, independent of the page's own codec: integers, floats, texts, byte
// strings, arrays and maps of definite or indefinite length, simple values,
// and tag 85 (little-endian float32 arrays); other tags give the tagged item.
export function decodeCbor(bytes) {
  const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let pos = 0;

  const need = (count) => {
    if (pos + count > data.byteLength) throw new Error('end of CBOR');
  };
  const argument = (info) => {
    if (info < 24) return info;
    const size = { 24: 1, 25: 2, 26: 4, 27: 8 }[info];
    if (size === undefined) throw new Error(`invalid additional information ${info}`);
    need(size);
    const value = size === 1 ? data.getUint8(pos) : size === 2 ? data.getUint16(pos)
      : size === 4 ? data.getUint32(pos) : Number(data.getBigUint64(pos));
    pos += size;
    return value;
  };
  const isBreak = () => { need(1); return data.getUint8(pos) === 0xff; };

  function item() {
    need(1);
    const head = data.getUint8(pos++);
    const major = head >> 5;
    const info = head & 31;
    if (major === 7) {
      if (info === 20) return false;
      if (info === 21) return true;
      if (info === 22) return null;
      if (info === 23) return undefined;
      need({ 25: 2, 26: 4, 27: 8 }[info] ?? 0);
      if (info === 25) { const v = data.getFloat16?.(pos); pos += 2; return v; }
      if (info === 26) { const v = data.getFloat32(pos); pos += 4; return v; }
      if (info === 27) { const v = data.getFloat64(pos); pos += 8; return v; }
      return Symbol.for(`CBOR ${argument(info)}`);
    }
    const indefinite = info === 31 && major >= 2 && major <= 5;
    const count = indefinite ? Infinity : argument(info);
    switch (major) {
      case 0: return count;
      case 1: return -1 - count;
      case 2:
      case 3: {
        const chunks = [];
        if (indefinite) { while (!isBreak()) chunks.push(item()); pos++; }
        else { need(count); chunks.push(bytes.subarray(pos, pos + count)); pos += count; }
        if (major === 3) return chunks.map((c) => (typeof c === 'string' ? c : new TextDecoder().decode(c))).join('');
        return Buffer.concat(chunks.map((c) => Buffer.from(c)));
      }
      case 4: {
        const array = [];
        for (let i = 0; i < count && !(indefinite && isBreak()); ++i) array.push(item());
        if (indefinite) pos++;
        return array;
      }
      case 5: {
        const map = {};
        for (let i = 0; i < count && !(indefinite && isBreak()); ++i) { const key = item(); map[key] = item(); }
        if (indefinite) pos++;
        return map;
      }
      case 6: {
        const inner = item();
        if (count === 85 && Buffer.isBuffer(inner)) {
          const copy = Uint8Array.from(inner);
          return new Float32Array(copy.buffer, 0, copy.length / 4);
        }
        return inner;
      }
      default: throw new Error(`unknown major type ${major}`);
    }
  }
  return item();
}
