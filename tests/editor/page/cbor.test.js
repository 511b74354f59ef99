// The page's CBOR codec against the table of cases that the plug-in's
// CborWriter is also checked against, then the codec's own tags and errors.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPageScript } = require('./page_script.js');

const CBOR = loadPageScript('cbor.min.js').CBOR;
const cases = require('./cbor_cases.json');

const MAX_SAFE = Number.MAX_SAFE_INTEGER;

function bytes(hex) {
  return Uint8Array.from(Buffer.from(hex.replace(/\s/g, ''), 'hex')).buffer;
}

function hexOf(buffer) {
  return Buffer.from(buffer).toString('hex');
}

function mapOf(entries, read) {
  const map = Object.create(null);
  for (const [key, value] of entries) map[key] = read(value);
  return map;
}

// The page value a case describes. `decoded` gives what CBOR.decode returns,
// which reads integers of 2^53 - 1 or more in magnitude as big integers.
function valueOf(description, decoded) {
  const [[kind, value]] = Object.entries(description);
  const read = (item) => valueOf(item, decoded);
  switch (kind) {
    case 'int': {
      const big = BigInt(value);
      const magnitude = big < 0n ? -1n - big : big;
      if (typeof value === 'number' && !(decoded && magnitude >= BigInt(MAX_SAFE))) return value;
      return big;
    }
    case 'float64': return Number(value);
    case 'text': return value;
    case 'bool': return value;
    case 'simple': return [false, true, null, undefined][value - 20];
    case 'array': return value.map(read);
    case 'map':
    case 'indefiniteMap': return mapOf(value, read);
    case 'float32array': return Float32Array.from(value);
    default: throw new Error('unknown value kind ' + kind);
  }
}

test('CBOR.encode writes the bytes of the shared cases', async (t) => {
  for (const c of cases.filter((c) => !c.decodeOnly)) {
    await t.test(c.name, () => {
      assert.equal(hexOf(CBOR.encode(valueOf(c.value, false))), c.hex);
    });
  }
});

test('CBOR.decode reads the shared cases back', async (t) => {
  for (const c of cases) {
    await t.test(c.name, () => {
      assert.deepStrictEqual(CBOR.decode(bytes(c.hex)), valueOf(c.value, true));
    });
  }
});

test('CBOR.decode raises on malformed input', () => {
  const cases = [
    ['', 'end of CBOR'],
    ['18', 'end of CBOR'],
    ['636162', 'end of CBOR'],
    ['8201', 'end of CBOR'],
    ['bf6161', 'end of CBOR'],
    ['5f4161', 'end of CBOR'],
    ['d855', 'end of CBOR'],
    ['1c', 'invalid additional CBOR code'],
    ['3d', 'invalid additional CBOR code'],
    ['fe', 'invalid additional CBOR code'],
    ['5b 001fffffffffffff', 'unsupported type for 8-byte length'],
    ['9b ffffffffffffffff', 'unsupported type for 8-byte length'],
    ['db 001fffffffffffff 00', 'unsupported type for 8-byte length'],
    ['5f 6161 ff', 'indefinite bytes with non-byte item'],
    ['5f 5f ff ff', 'indefinite bytes with non-byte item'],
    ['7f 4161 ff', 'indefinite string with non-string item'],
    ['7f 7f ff ff', 'indefinite string with non-string item'],
    ['1f', 'invalid indefinite type'],
    ['3f', 'invalid indefinite type'],
    ['df 00', 'invalid indefinite type'],
  ];
  for (const [hex, message] of cases) {
    assert.throws(() => CBOR.decode(bytes(hex)), { message }, hex);
  }
});

test('CBOR.decode reads one item and ignores what follows it', () => {
  assert.equal(CBOR.decode(bytes('01 02 03')), 1);
  assert.equal(CBOR.decode(bytes('65 7265616479 ff')), 'ready');
});

test('CBOR.decode reads a view at its own start and within its own length', () => {
  const buffer = bytes('ff 6161 02 ff');
  assert.equal(CBOR.decode(new Uint8Array(buffer, 1, 2)), 'a');
  assert.equal(CBOR.decode(new DataView(buffer, 3, 1)), 2);
  assert.throws(() => CBOR.decode(new Uint8Array(buffer, 1, 1)), { message: 'end of CBOR' });
});

test('CBOR.decode reads indefinite lengths up to their break', () => {
  assert.deepStrictEqual(CBOR.decode(bytes('9f 01 82 02 03 ff')), [1, [2, 3]]);
  assert.equal(CBOR.decode(bytes('7f 62 6162 60 61 63 ff')), 'abc');
  assert.deepStrictEqual(new Uint8Array(CBOR.decode(bytes('5f 42 0102 41 03 ff'))), Uint8Array.of(1, 2, 3));
  assert.deepStrictEqual(CBOR.decode(bytes('bf 61 61 9f ff ff')), Object.assign(Object.create(null), { a: [] }));
});

test('CBOR.decode raises for a break where an item is due', () => {
  for (const hex of ['ff', '81 ff', 'bf 6161 ff', 'a1 6161 ff']) {
    assert.throws(() => CBOR.decode(bytes(hex)), Error, hex);
  }
});

test('CBOR.decode gives byte strings as array buffers', () => {
  const value = CBOR.decode(bytes('43 010203'));
  assert.ok(value instanceof ArrayBuffer);
  assert.deepStrictEqual(new Uint8Array(value), Uint8Array.of(1, 2, 3));
});

test('CBOR.decode reads floats of every width', () => {
  const cases = [
    ['f9 3c00', 1], ['f9 c000', -2], ['f9 0001', 2 ** -24], ['f9 7c00', Infinity], ['f9 fc00', -Infinity],
    ['fa 3fc00000', 1.5], ['fa 7f800000', Infinity], ['fb 3ff8000000000000', 1.5],
  ];
  for (const [hex, value] of cases) assert.equal(CBOR.decode(bytes(hex)), value, hex);
  assert.ok(Number.isNaN(CBOR.decode(bytes('f9 7e00'))));
  assert.ok(Object.is(CBOR.decode(bytes('f9 8000')), -0));
});

test('CBOR.decode converts the tags of its table', () => {
  assert.deepStrictEqual(CBOR.decode(bytes('c0 74 323031332d30332d32315432303a30343a30305a')),
    new Date('2013-03-21T20:04:00Z'));
  assert.deepStrictEqual(CBOR.decode(bytes('c1 1a 514b67b0')), new Date(1363896240000));
  assert.equal(CBOR.decode(bytes('c2 49 010000000000000000')), 2n ** 64n);
  assert.equal(CBOR.decode(bytes('c3 49 010000000000000000')), -1n - 2n ** 64n);
  assert.equal(CBOR.decode(bytes('d820 73 687474703a2f2f6578616d706c652e636f6d2f')).href, 'http://example.com/');
  assert.deepStrictEqual(CBOR.decode(bytes('d90102 83 01 02 01')), new Set([1, 2]));
  assert.deepStrictEqual(CBOR.decode(bytes('d8 63 01')), 1, 'an unknown tag gives the item');
  const untabled = CBOR.decode(bytes('d8 44 42 0102'));
  assert.ok(untabled instanceof ArrayBuffer, 'bytes under a tag outside the table stay an array buffer');
});

test('CBOR.decode reads RFC 8746 typed arrays in either byte order', () => {
  const cases = [
    ['d840 43 01ff02', Uint8Array.of(1, 255, 2)],
    ['d848 42 01ff', Int8Array.of(1, -1)],
    ['d841 44 00010203', Uint16Array.of(0x0001, 0x0203)],
    ['d845 44 01000302', Uint16Array.of(0x0001, 0x0203)],
    ['d849 42 fffe', Int16Array.of(-2)],
    ['d84d 42 feff', Int16Array.of(-2)],
    ['d842 44 01020304', Uint32Array.of(0x01020304)],
    ['d846 44 04030201', Uint32Array.of(0x01020304)],
    ['d84a 44 fffffffe', Int32Array.of(-2)],
    ['d84e 44 feffffff', Int32Array.of(-2)],
    ['d843 48 0000000000000102', BigUint64Array.of(258n)],
    ['d847 48 0201000000000000', BigUint64Array.of(258n)],
    ['d84b 48 fffffffffffffffe', BigInt64Array.of(-2n)],
    ['d84f 48 feffffffffffffff', BigInt64Array.of(-2n)],
    ['d851 48 3f800000 bf000000', Float32Array.of(1, -0.5)],
    ['d855 48 0000803f 000000bf', Float32Array.of(1, -0.5)],
    ['d852 48 3ff8000000000000', Float64Array.of(1.5)],
    ['d856 48 000000000000f83f', Float64Array.of(1.5)],
    ['d855 46 0000803f 0000', Float32Array.of(1)],
  ];
  for (const [hex, value] of cases) assert.deepStrictEqual(CBOR.decode(bytes(hex)), value, hex);
});

test('CBOR.decode shares aligned typed-array bytes and copies the rest', () => {
  // In 'd855 44 ...' the float bytes begin at offset 3, in '81 d855 44 ...' at 4.
  const unaligned = bytes('d855 44 0000803f');
  const copied = CBOR.decode(unaligned);
  assert.deepStrictEqual(copied, Float32Array.of(1));
  assert.notEqual(copied.buffer, unaligned);
  const aligned = bytes('81 d855 44 0000803f');
  const [shared] = CBOR.decode(aligned);
  assert.deepStrictEqual(shared, Float32Array.of(1));
  assert.equal(shared.buffer, aligned);
});

test('CBOR.encode writes typed arrays with their RFC 8746 tags', () => {
  const cases = [
    [Uint8Array.of(1, 2), 'd840 42 0102'],
    [Int8Array.of(-1), 'd848 41 ff'],
    [Uint16Array.of(0x0102), 'd845 42 0201'],
    [Int32Array.of(-2), 'd84e 44 feffffff'],
    [Float64Array.of(1.5), 'd856 48 000000000000f83f'],
    [BigInt64Array.of(-2n), 'd84f 48 feffffffffffffff'],
  ];
  for (const [value, hex] of cases) assert.equal(hexOf(CBOR.encode(value)), hex.replace(/\s/g, ''));
});

test('CBOR.encode writes buffers, big integers, dates, URLs and sets', () => {
  const cases = [
    [Uint8Array.of(1, 2, 3).buffer, '43 010203'],
    [new DataView(Uint8Array.of(9, 1, 2, 9).buffer, 1, 2), '42 0102'],
    [5n, '1b 0000000000000005'],
    [-5n, '3b 0000000000000004'],
    [2n ** 64n - 1n, '1b ffffffffffffffff'],
    [2n ** 64n, 'c2 49 010000000000000000'],
    [-1n - 2n ** 64n, 'c3 49 010000000000000000'],
    [new Date(1363896240000), 'c1 1a 514b67b0'],
    [new Date(1363896240500), 'c1 fb 41d452d9ec200000'],
    [new URL('http://example.com/'), 'd820 73 687474703a2f2f6578616d706c652e636f6d2f'],
    [new Set([1, 2]), 'd90102 82 01 02'],
  ];
  for (const [value, hex] of cases) assert.equal(hexOf(CBOR.encode(value)), hex.replace(/\s/g, ''));
});

test('CBOR.encode writes an object\'s own enumerable text keys only', () => {
  const value = Object.create({ inherited: 1 });
  value.a = 1;
  value[Symbol('hidden')] = 2;
  Object.defineProperty(value, 'b', { value: 3, enumerable: false });
  assert.equal(hexOf(CBOR.encode(value)), 'a1616101');
});

test('CBOR.encode raises for a symbol that is no simple value and for a function', () => {
  assert.throws(() => CBOR.encode(Symbol('x')), { message: 'unknown simple value' });
  assert.throws(() => CBOR.encode({ f() {} }), { message: 'unknown simple value' });
});

test('CBOR simple values without a page value decode to one symbol each and encode back', () => {
  const sixteen = CBOR.decode(bytes('f0'));
  assert.equal(typeof sixteen, 'symbol');
  assert.equal(sixteen.description, 'CBOR 16');
  assert.equal(CBOR.decode(bytes('f0')), sixteen);
  const big = CBOR.decode(bytes('f8 ff'));
  assert.equal(big.description, 'CBOR 255');
  assert.equal(hexOf(CBOR.encode([sixteen, big])), '82f0f8ff');
});

test('CBOR.encode grows past its first chunk without losing bytes', () => {
  for (const length of [50, 63, 64, 65, 200, 5000]) {
    const text = 'x'.repeat(length);
    const value = ['a', text, Float32Array.from({ length }, (_, i) => i), text];
    assert.deepStrictEqual(CBOR.decode(CBOR.encode(value)), value.map((v) => v), String(length));
  }
});
