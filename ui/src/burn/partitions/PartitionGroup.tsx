import { Checkbox } from "antd";
import type { PartitionOption } from "./partitionOption";

export interface PartitionGroupProps {
  /** Names the tests and the end-to-end driver find the group by. */
  testId: string;
  items: readonly PartitionOption[];
  selected: readonly string[];
  columns: number;
  onToggle(name: string, checked: boolean): void;
}

/** One checkbox per item, labelled with its name, in a grid (the page's slot indents it). */
export default function PartitionGroup({ testId, items, selected, columns, onToggle }: PartitionGroupProps) {
  return (
    <div
      data-testid={testId}
      style={{
        display: "grid",
        gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
        gap: "4px 12px",
        marginBottom: 8,
      }}
    >
      {items.map((item, i) => (
        // A partition listed under two storage sections appears twice.
        <Checkbox
          key={`${i}:${item.partitionName}`}
          data-partition={item.partitionName}
          checked={selected.includes(item.partitionName)}
          onChange={(e) => onToggle(item.partitionName, e.target.checked)}
        >
          {item.partitionName}
        </Checkbox>
      ))}
    </div>
  );
}
