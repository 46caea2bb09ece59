// Row heights of a virtual list as a Fenwick tree: the offset of a row, the row at
// an offset, and a change of one row's height all take O(log n), so a list of
// hundreds of thousands of rows that keeps growing never costs a full pass.

export class HeightIndex {
  private heights = new Float64Array(0);
  private tree = new Float64Array(1);
  private n = 0;
  private sum = 0;

  constructor(private readonly estimate: number) {}

  get length(): number {
    return this.n;
  }

  /** Sum of all heights. */
  total(): number {
    return this.sum;
  }

  /** Forgets every row and starts with `count` rows of the estimated height. */
  reset(count: number): void {
    this.n = 0;
    this.sum = 0;
    this.heights = new Float64Array(Math.max(16, count));
    this.tree = new Float64Array(this.heights.length + 1);
    this.heights.fill(this.estimate, 0, count);
    this.n = count;
    this.rebuild();
  }

  /** Adds rows of the estimated height until there are `count`. */
  grow(count: number): void {
    if (count <= this.n) return;
    if (count > this.heights.length) {
      const heights = new Float64Array(Math.max(count, this.heights.length * 2));
      heights.set(this.heights.subarray(0, this.n));
      heights.fill(this.estimate, this.n, count);
      this.heights = heights;
      this.tree = new Float64Array(heights.length + 1);
      this.n = count;
      this.rebuild();
      return;
    }
    for (let i = this.n; i < count; i++) {
      this.heights[i] = this.estimate;
      this.add(i, this.estimate);
    }
    this.n = count;
  }

  height(i: number): number {
    return this.heights[i];
  }

  /** Sets row i's height; answers the change. */
  set(i: number, h: number): number {
    const delta = h - this.heights[i];
    if (delta !== 0) {
      this.heights[i] = h;
      this.add(i, delta);
    }
    return delta;
  }

  /** Offset of row i: the sum of the heights of rows 0..i-1. */
  offset(i: number): number {
    let s = 0;
    for (let k = Math.min(i, this.n); k > 0; k -= k & -k) s += this.tree[k];
    return s;
  }

  /** The row that covers offset y (clamped to the rows that exist). */
  indexAt(y: number): number {
    if (this.n === 0) return 0;
    let pos = 0;
    let rest = y;
    let step = 1;
    while (step * 2 <= this.heights.length) step *= 2;
    for (; step > 0; step >>= 1) {
      const next = pos + step;
      if (next <= this.n && this.tree[next] <= rest) {
        pos = next;
        rest -= this.tree[next];
      }
    }
    return Math.min(pos, this.n - 1);
  }

  private add(i: number, delta: number): void {
    this.sum += delta;
    for (let k = i + 1; k < this.tree.length; k += k & -k) this.tree[k] += delta;
  }

  // Linear-time construction over the whole capacity.
  private rebuild(): void {
    const t = this.tree;
    t.fill(0);
    let sum = 0;
    for (let i = 0; i < this.n; i++) {
      t[i + 1] += this.heights[i];
      sum += this.heights[i];
    }
    for (let k = 1; k < t.length; k++) {
      const parent = k + (k & -k);
      if (parent < t.length) t[parent] += t[k];
    }
    this.sum = sum;
  }
}
