import { Progress, Tooltip, Typography } from "antd";
import { useTranslation } from "react-i18next";
import type { ImageIdentity } from "../records/api";
import { hashedPercent, shortDigest, sizeText } from "../records/format";

/**
 * Under the image field: the folder's identity, short, or a bar while it is hashed.
 * The slot keeps one line's height in every state, empty included: the identity arrives
 * while the user is already working below it (ticking a partition, pressing "Start Burn"),
 * and nothing there may move under the pointer.
 */
export default function ImageIdentityLine({ identity }: { identity: ImageIdentity | null }) {
  return (
    <div className="burn-image-identity-slot">
      <IdentityLine identity={identity} />
    </div>
  );
}

function IdentityLine({ identity }: { identity: ImageIdentity | null }) {
  const { t } = useTranslation();
  if (!identity) return null;
  if (identity.state === "computing") {
    return (
      <div className="burn-image-identity" data-testid="image-identity" data-state="computing">
        <Typography.Text type="secondary">{t("records.identity.computing")}</Typography.Text>
        <Progress
          className="burn-image-identity-progress"
          data-testid="image-identity-progress"
          percent={hashedPercent(identity.done_bytes, identity.total_bytes)}
          size="small"
        />
      </div>
    );
  }
  if (identity.state === "failed") {
    const text = t("records.identity.failed", { error: identity.error ?? "" });
    return (
      <div className="burn-image-identity" data-testid="image-identity" data-state="failed">
        <Typography.Text type="secondary" ellipsis={{ tooltip: text }}>
          {text}
        </Typography.Text>
      </div>
    );
  }
  return (
    <div className="burn-image-identity" data-testid="image-identity" data-state="ready">
      <Tooltip title={identity.digest ?? ""}>
        <Typography.Text type="secondary">
          {t("records.identity.ready", {
            digest: shortDigest(identity.digest),
            files: identity.file_count,
            size: sizeText(identity.total_bytes),
          })}
        </Typography.Text>
      </Tooltip>
    </div>
  );
}
