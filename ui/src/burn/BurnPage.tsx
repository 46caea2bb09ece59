export default function BurnPage() { return null; }
