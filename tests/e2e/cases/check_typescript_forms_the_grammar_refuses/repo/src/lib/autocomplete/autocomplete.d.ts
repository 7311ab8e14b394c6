export type AutocompleteRenderGetTagProps = ({
  index
}: {
  index: number;
}) => {
  key: number;
  'data-tag-index': number;
};
export declare const generateGridStyles: ({
  ownerState
}: Props) => {};
interface Props {
  ownerState: object;
}
