import { Button } from "../../app/components/Button";
import { FormField, inputClass } from "../../app/components/FormField";
import { Notice } from "../../app/components/Notice";
import { PageHeader } from "../../app/components/PageHeader";
import { Panel } from "../../app/components/Panel";
import { formatDateTime } from "../../app/format";
import { useNavigation } from "../../app/navigation/useNavigation";
import { SexListbox } from "./SexListbox";
import { usePersonProfile, type ProfileForm } from "./usePersonProfile";

interface ProfileDetailsProps {
  personId: number;
  personName?: string;
  onDataChanged: () => Promise<void>;
}

export function ProfileDetails({ personId, personName, onDataChanged }: ProfileDetailsProps) {
  const { navigate } = useNavigation();
  const { form, edit, stored, loading, saving, error, success, save } = usePersonProfile(personId, onDataChanged);
  const textInput = (key: keyof ProfileForm, id: string, placeholder: string) => (
    <input
      id={id}
      className={inputClass}
      placeholder={placeholder}
      value={form[key]}
      onChange={(e) => edit(key)(e.target.value)}
    />
  );

  return (
    <>
      <PageHeader
        title="Profile Details"
        subtitle={personName ?? "Edit demographics"}
        actions={
          <>
            <Button size="sm" variant="ghost" onClick={() => navigate({ screen: "profiles" })}>
              Cancel
            </Button>
            <Button size="sm" onClick={save} loading={saving}>
              Save
            </Button>
          </>
        }
      />
      <div className="mb-4 space-y-2 empty:hidden">
        {error && <Notice variant="error">{error}</Notice>}
        {success && <Notice variant="success">{success}</Notice>}
      </div>
      {loading ? (
        <Panel>
          <p className="text-sm text-text-secondary">Loading profile details...</p>
        </Panel>
      ) : (
        <Panel>
          <div className="grid gap-4 sm:grid-cols-2">
            <FormField label="Display Name" htmlFor="profile-name" className="sm:col-span-2">
              {textInput("name", "profile-name", "e.g. Mom")}
            </FormField>
            <FormField label="First Name" htmlFor="profile-first-name">
              {textInput("firstName", "profile-first-name", "First name")}
            </FormField>
            <FormField label="Last Name" htmlFor="profile-last-name">
              {textInput("lastName", "profile-last-name", "Last name")}
            </FormField>
            <FormField label="Birthdate" htmlFor="profile-birthdate">
              <input
                id="profile-birthdate"
                type="date"
                className={inputClass}
                value={form.birthdate}
                onChange={(e) => edit("birthdate")(e.target.value)}
              />
            </FormField>
            <FormField label="Sex" htmlFor="profile-sex">
              <SexListbox id="profile-sex" value={form.sex} onChange={edit("sex")} />
            </FormField>
            <FormField label="Notes" htmlFor="profile-notes" className="sm:col-span-2">
              <textarea
                id="profile-notes"
                rows={4}
                className={inputClass}
                placeholder="Optional care notes"
                value={form.notes}
                onChange={(e) => edit("notes")(e.target.value)}
              />
            </FormField>
          </div>
          <p className="mt-5 border-t border-border-light pt-3 text-xs text-text-secondary">
            Created: {stored?.created_at ? formatDateTime(stored.created_at) : "Unknown"}
            {stored?.updated_at && ` • Updated: ${formatDateTime(stored.updated_at)}`}
          </p>
        </Panel>
      )}
    </>
  );
}
