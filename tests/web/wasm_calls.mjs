// Reads a WebAssembly module far enough to know who calls whom: its types,
// imports, functions, table and exports, and for each function body the
// calls it makes and the globals it touches.
//
// An indirect call may reach any function in the table whose signature is
// the one the call names; nothing narrower is assumed.

class Reader {
  constructor(bytes, at = 0, end = bytes.length) {
    this.bytes = bytes;
    this.at = at;
    this.end = end;
  }

  byte() {
    if (this.at >= this.end) throw new Error(`the module ends early at byte ${this.at}`);
    return this.bytes[this.at++];
  }

  u32() {
    let value = 0;
    let shift = 0;
    let b;
    do {
      b = this.byte();
      value += (b & 0x7f) * 2 ** shift;
      shift += 7;
    } while (b & 0x80);
    return value;
  }

  // A signed LEB128 of any width: only skipped.
  skipLeb() {
    while (this.byte() & 0x80);
  }

  skip(count) {
    this.at += count;
  }

  name() {
    const length = this.u32();
    const text = Buffer.from(this.bytes.subarray(this.at, this.at + length)).toString('utf8');
    this.at += length;
    return text;
  }

  vector(read) {
    const count = this.u32();
    const items = [];
    for (let i = 0; i < count; ++i) items.push(read());
    return items;
  }

  limits() {
    const flags = this.byte();
    this.u32();
    if (flags & 1) this.u32();
  }

  blockType() {
    const b = this.bytes[this.at];
    if (b === 0x40 || (b >= 0x6f && b <= 0x7f)) this.at += 1;
    else this.skipLeb();
  }
}

// One instruction: its opcode and, for calls and globals, its index.
function instruction(r) {
  const op = r.byte();
  if (op === 0x02 || op === 0x03 || op === 0x04) {
    r.blockType();
  } else if (op === 0x0c || op === 0x0d || (op >= 0x20 && op <= 0x26) || op === 0xd2) {
    return { op, index: r.u32() };
  } else if (op === 0x0e) {
    r.vector(() => r.u32());
    r.u32();
  } else if (op === 0x10 || op === 0x12) {
    return { op, index: r.u32() };
  } else if (op === 0x11 || op === 0x13) {
    const type = r.u32();
    r.u32();
    return { op, type };
  } else if (op === 0x1c) {
    r.vector(() => r.byte());
  } else if (op >= 0x28 && op <= 0x3e) {
    r.u32();
    r.u32();
  } else if (op === 0x3f || op === 0x40) {
    r.byte();
  } else if (op === 0x41 || op === 0x42) {
    r.skipLeb();
  } else if (op === 0x43) {
    r.skip(4);
  } else if (op === 0x44) {
    r.skip(8);
  } else if (op === 0xd0) {
    r.byte();
  } else if (op === 0xfc) {
    const sub = r.u32();
    if (sub === 8 || sub === 12 || sub === 14) {
      r.u32();
      r.u32();
    } else if (sub === 10) {
      r.byte();
      r.byte();
    } else if (sub === 11) r.byte();
    else if (sub === 9 || sub === 13 || (sub >= 15 && sub <= 17)) r.u32();
    else if (sub > 7) throw new Error(`unknown instruction 0xfc ${sub}`);
  } else if (op > 0xc4 && op !== 0xd1) {
    throw new Error(`unknown instruction 0x${op.toString(16)} at byte ${r.at - 1}`);
  }
  return { op };
}

function constantExpression(r) {
  while (instruction(r).op !== 0x0b);
}

export function readModule(bytes) {
  const r = new Reader(bytes);
  if (Buffer.from(bytes.subarray(0, 4)).toString('latin1') !== '\0asm') throw new Error('not a wasm module');
  r.at = 8;
  const module = {
    types: [],
    imports: [],
    functionTypes: [],
    table: [],
    exports: new Map(),
    bodies: [],
    names: new Map(),
  };
  while (r.at < bytes.length) {
    const id = r.byte();
    const size = r.u32();
    const end = r.at + size;
    const s = new Reader(bytes, r.at, end);
    if (id === 0 && s.name() === 'name') {
      // Function names, in a build that keeps them (--profiling-funcs).
      while (s.at < end) {
        const kind = s.byte();
        const length = s.u32();
        const next = s.at + length;
        if (kind === 1) s.vector(() => module.names.set(s.u32(), s.name()));
        s.at = next;
      }
    } else if (id === 1) {
      module.types = s.vector(() => {
        if (s.byte() !== 0x60) throw new Error('a type that is no function type');
        const params = s.vector(() => s.byte());
        const results = s.vector(() => s.byte());
        return `${params.join(',')}->${results.join(',')}`;
      });
    } else if (id === 2) {
      s.vector(() => {
        const from = s.name();
        const name = s.name();
        const kind = s.byte();
        if (kind === 0) module.imports.push({ module: from, name, type: module.types[s.u32()] });
        else if (kind === 1) {
          s.byte();
          s.limits();
        } else if (kind === 2) s.limits();
        else if (kind === 3) {
          s.byte();
          s.byte();
        }
      });
    } else if (id === 3) {
      module.functionTypes = s.vector(() => module.types[s.u32()]);
    } else if (id === 7) {
      s.vector(() => {
        const name = s.name();
        const kind = s.byte();
        const index = s.u32();
        if (kind === 0) module.exports.set(name, index);
      });
    } else if (id === 9) {
      s.vector(() => {
        const flags = s.u32();
        if (flags === 0) constantExpression(s);
        else if (flags === 2) {
          s.u32();
          constantExpression(s);
        }
        if (flags === 1 || flags === 2 || flags === 3) s.byte();
        if (flags > 3) throw new Error(`element segment of kind ${flags}`);
        module.table.push(...s.vector(() => s.u32()));
      });
    } else if (id === 10) {
      module.bodies = s.vector(() => {
        const length = s.u32();
        const b = new Reader(bytes, s.at, s.at + length);
        s.at += length;
        b.vector(() => {
          b.u32();
          b.byte();
        });
        const code = [];
        while (b.at < b.end) code.push(instruction(b));
        return code;
      });
    }
    r.at = end;
  }
  return module;
}

// The type of function index i, imported or defined.
export function typeOf(module, i) {
  return i < module.imports.length ? module.imports[i].type : module.functionTypes[i - module.imports.length];
}

// The functions each instruction of a body may call.
export function callees(module, code) {
  const out = new Set();
  for (const { op, index, type } of code) {
    if (op === 0x10 || op === 0x12) out.add(index);
    if (op === 0x11 || op === 0x13) {
      for (const f of module.table) if (typeOf(module, f) === module.types[type]) out.add(f);
    }
  }
  return out;
}
