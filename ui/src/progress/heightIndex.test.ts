import { HeightIndex } from "./heightIndex";

/** The same questions answered by brute force. */
function reference(heights: number[]) {
  const offset = (i: number) => heights.slice(0, i).reduce((a, b) => a + b, 0);
  const indexAt = (y: number) => {
    let acc = 0;
    for (let i = 0; i < heights.length; i++) {
      acc += heights[i];
      if (y < acc) return i;
    }
    return heights.length - 1;
  };
  return { offset, indexAt, total: offset(heights.length) };
}

function check(index: HeightIndex, heights: number[]) {
  const ref = reference(heights);
  expect(index.length).toBe(heights.length);
  expect(index.total()).toBe(ref.total);
  for (let i = 0; i <= heights.length; i++) expect(index.offset(i), `offset ${i}`).toBe(ref.offset(i));
  for (let y = 0; y < ref.total + 30; y += 7) expect(index.indexAt(y), `indexAt ${y}`).toBe(ref.indexAt(y));
}

describe("HeightIndex", () => {
  it("answers offsets and rows after growth past its capacity and height changes", () => {
    const index = new HeightIndex(21);
    const heights: number[] = [];
    index.reset(0);
    // Grows in uneven steps across several capacity doublings.
    for (const count of [1, 5, 16, 17, 40, 41, 100]) {
      index.grow(count);
      while (heights.length < count) heights.push(21);
      check(index, heights);
    }
    for (const [i, h] of [
      [0, 63],
      [16, 0],
      [17, 105],
      [99, 42],
      [50, 21],
    ]) {
      expect(index.set(i, h)).toBe(h - heights[i]);
      heights[i] = h;
    }
    check(index, heights);
  });

  it("starts over on reset and ignores shrinking growth", () => {
    const index = new HeightIndex(10);
    index.reset(30);
    index.set(3, 50);
    index.grow(10);
    expect(index.length).toBe(30);
    index.reset(4);
    check(index, [10, 10, 10, 10]);
  });

  it("handles the empty list", () => {
    const index = new HeightIndex(21);
    index.reset(0);
    expect(index.total()).toBe(0);
    expect(index.indexAt(100)).toBe(0);
    expect(index.offset(5)).toBe(0);
  });

  it("keeps 200,000 rows growing in small batches cheap", () => {
    const index = new HeightIndex(21);
    index.reset(0);
    const t0 = performance.now();
    for (let n = 0; n < 200_000; n += 500) {
      index.grow(n + 500);
      index.set(n + 499, 42);
    }
    const elapsed = performance.now() - t0;
    expect(index.total()).toBe(200_000 * 21 + 400 * 21);
    expect(index.indexAt(index.offset(123_456))).toBe(123_456);
    expect(elapsed).toBeLessThan(2000);
  });
});
